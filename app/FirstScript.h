// The one component of the boot scene, the first scene the engine loads.
//
// Its creation callback brings up the framework services (main-thread dispatcher, framework hub
// with its error console, advertising facade, app services) and the login SDK. Its six developer
// buttons download the hot-update package, unpack it, delete it, send a test request to the
// version service, and jump to the launch scene or the login scene. The Lua environment is not
// started here: the first Lua-bound component of the next scene starts it.
//
// The hot-update package is unpacked on a dedicated worker thread, and only when it is signed with
// the publisher's key (BootSettings::hotUpdatePublicKey, BootPackageCheck); the worker refuses a
// file over BootSettings::hotUpdateMaxPackageSize or without a signed end record in its tail
// before reading the rest, then reads the file once and unpacks the very bytes it checked, and
// only when the unzip reads the central directory the check read. It unpacks into a staging folder
// beside the hot-update folder ("hotupdate.staging"); once every entry is written and checked, the
// live folder is moved aside ("hotupdate.old"), the new one renamed in and the old one removed, so
// a failed unpack leaves the earlier hot update as it was. The creation callback removes a staging
// folder a killed unpack left, and removes or renames back a moved-aside one. A refused package is
// reported exactly like a failed unpack, with one error line naming the reason. The worker and the main thread share only
// the two result flags, held in state that both own, so a worker outliving the scene touches no
// freed component. The worker's thread belongs to a persistent holder object, not to the scene:
// it runs to its end after the boot scene is gone, a boot scene loaded anew sees it still running,
// and the engine's shutdown (which destroys the holder) waits for it.
//
// A press of the download button while its download runs, of the unzip button while the unzip
// runs, or of the delete button while either runs, is ignored with a log line: the three act on
// the same package file and hot-update folder.
//
// Main thread only, except the unzip worker and the unzip callbacks it calls.
#pragma once

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Routine.h"
#include "engine/UIText.h"
#include "platform/HTTPRequest.h"
#include "transfer/ZipHelper.h"

#include <chrono>
#include <memory>
#include <string>

class FirstScript : public engine::Component, public Tolvik::ZipHelper::UnzipCallback {
    ENGINE_OBJECT(FirstScript, "FirstScript", engine::Component)
public:
    static void DeclareFields(engine::FieldList<FirstScript>& fields);

    static constexpr const char* kHotUpdatePackagePath = "/tolviktest/android/hotupdate.zip";
    static constexpr const char* kLaunchScene = "Assets/Modules/Login/Scene/LaunchScene.scene";
    static constexpr const char* kLoginScene = "Assets/Modules/Login/Scene/LoginScene.scene";
    static constexpr int kTargetFrameRate = 60;

    // Set by the scene.
    engine::Ref<engine::GameObject> title;
    engine::Ref<engine::GameObject> updateBtn, nextBtn, unZipBtn, fixBtn, testBtn, loginBtn;
    engine::Ref<engine::GameObject> jindu;  // carries the progress and status label
    engine::Ref<engine::UIText> statusText; // shows the screen size

    // The hot-update package's URL on the hot-update server (BootSettings).
    static std::string HotUpdateUrl();

    // The developer buttons.
    void UpdateLuaAsset();
    void NextScene();
    void UnZipFile();
    void fixHotUpdate();
    void TestAction();
    void LoginAction();
    // The test request's answer: its text goes to the log when the request finished with success.
    static void HttpRequestCallback(platform::HTTPRequest& request, platform::HTTPResponse* response);

    // Unzip callbacks (worker thread).
    bool OnPreUnzip(const Tolvik::ZipEntry& entry) override;
    void OnPostUnzip(const Tolvik::ZipEntry& entry) override;
    void OnFinished(bool result) override;

    // The download routine runs.
    bool IsDownloading() const;
    // An unzip worker runs (this scene's or an earlier boot scene's), or the routine that reports
    // its end and releases the bundles has not finished.
    bool IsUnzipping() const;
    // Waits at most `timeout` for the unzip worker to end; true when none is running.
    bool WaitForUnzipWorker(std::chrono::milliseconds timeout);

protected:
    void Awake() override;
    void Update() override {}

private:
    struct UnzipState;
    class UnzipWorker;

    engine::Routine PostRequest();
    void OnDownloadCompleted();
    engine::Routine ListenerUnZipStatus(std::shared_ptr<UnzipState> state);
    static void StartUnZipFile(std::shared_ptr<UnzipState> state);
    void JumpToScene(const std::string& scenePath);
    void SetJindu(const std::string& text);

    engine::Ref<engine::UIText> jinduText;
    std::shared_ptr<UnzipState> unzip_; // the state of the last worker this component started
    engine::RoutineHandle postRequest_;
    engine::RoutineHandle unzipListener_;
};
