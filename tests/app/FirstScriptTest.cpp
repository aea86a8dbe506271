/*
 * Exercises the boot scene from start-up through delete, unzip and the scene buttons to the
 * clean-up after a crash. An unzip starts on the main thread with a button press, runs on a worker
 * thread that checks the signed package and unpacks it beside the live folder, and comes back to
 * the label on a later frame. The tests therefore wait for the worker first and run frames second.
 * To look at the middle of an unzip they block the worker, either with a named pipe in place of
 * the package or with a hook called for package entries. Whether a worker is running is state that
 * outlives a single boot scene, and several tests depend on that.
 */
#include "app/FirstScript.h"

#include "app/ADManager.h"
#include "app/BootPackageCheck.h"
#include "app/FirstScriptDetail.h"
#include "core/Loom.h"
#include "core/TolvikConsole.h"
#include "core/TolvikManager.h"
#include "engine/Application.h"
#include "engine/AssetBundle.h"
#include "engine/File.h"
#include "resources/BundleManager.h"
#include "tests/app/BootFixture.h"
#include "tests/common/CraftedZip.h"
#include "tools/packer/HotUpdatePackage.h"
#include "transfer/ZipHelper.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <map>
#include <mutex>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace boottest {
namespace {

// Opens the other end of the named pipe at `path` once a reader waits on it (bounded), so that the
// reader's open returns; `bytes` are written before it closes. False when no reader came.
bool FeedPipe(const fs::path& path, const std::string& bytes = "") {
    // A non-blocking open for writing fails on a pipe that has no reader, so success means that
    // the worker has reached its own open. A blocking open would hang the test if no worker came.
    int fd = -1;
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         fd < 0 && std::chrono::steady_clock::now() < deadline;)
        if ((fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK)) < 0) std::this_thread::yield();
    if (fd < 0) return false;
    // With no bytes, opening and closing is enough: the reader gets end of file at once and sees
    // an empty package.
    bool written =
        bytes.empty() || ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    return written;
}

class FirstScriptTest : public BootTest {
protected:
    // The same path the download writes to, so a file placed here stands in for a finished
    // download.
    fs::path Archive() const { return writable.Path() / "hotupdate.zip"; }

    // The publisher's keys; the app build carries the public one.
    BootPackageCheck::KeyPair key = BootPackageCheck::GenerateKeyPair();

    // The package of a folder holding a.txt and lua/b.txt, made and signed by the packer's code,
    // at the place the download puts it. The app accepts the key it is signed with.
    void MakePackage() {
        // The paths inside the package are taken relative to this folder: source/lua/b.txt ends up
        // as lua/b.txt under the hot-update folder.
        fs::path source = writable.Path() / "source";
        WriteFile(source / "a.txt", "alpha");
        WriteFile(source / "lua" / "b.txt", "beta");
        packer::HotUpdatePackage::Write(source, Archive(), key.privateKey);
        BootSettings::hotUpdatePublicKey = key.publicKey;
    }

    // Presses unzip, waits for the worker, then runs frames until the label shows the outcome.
    void UnzipAndSettle() {
        Press("UnZipBtn");
        Settle();
    }
    // Waits for the worker, then runs frames until the label shows the outcome.
    void Settle() {
        // Once this returns, the work on disk is over, but the label is set on the main thread and
        // may need a frame. ASSERT_TRUE leaves only this helper; the calling test goes on.
        ASSERT_TRUE(boot_->WaitForUnzipWorker(std::chrono::seconds(10)));
        // Stops at once if the label already shows an outcome, including one left by an earlier
        // unzip in the same test. Tests that unzip twice therefore run extra frames before they
        // read the label.
        for (int i = 0; i < 5 && Jindu() != "解压成功" && Jindu() != "解压失败"; ++i)
            Frames(1);
    }

    // The log lines of the unzip, in order.
    std::vector<std::string> UnzipLines() const {
        // Keeps lines that start with one of the two prefixes; rfind with position 0 is a
        // starts-with test. The lines that log paths are left out, so the order of the steps can
        // be compared as a whole.
        std::vector<std::string> out;
        for (const auto& e : log.Entries())
            if (e.type == engine::LogType::Log &&
                (e.condition.rfind("准备解压", 0) == 0 || e.condition.rfind("解压", 0) == 0))
                out.push_back(e.condition);
        return out;
    }
};

TEST_F(FirstScriptTest, BootShowsTheScreenSizeAndBringsUpEachServiceOnce) {
    engine::Screen::SetResolution(1080, 2340);
    // Set before boot, so that the check below sees the boot scene's own rate replace it.
    engine::Application::setTargetFrameRate(30);
    FirstScript& boot = Boot();
    EXPECT_EQ(Label("StatusText"), "1080*2340");
    EXPECT_TRUE(Object("Title").ActiveSelf());
    EXPECT_EQ(engine::Application::targetFrameRate(), FirstScript::kTargetFrameRate);
    EXPECT_TRUE(Hub().isEncrypAssetBundle);
    for (const auto* type : {&Tolvik::TolvikManager::StaticType(), &Tolvik::TolvikConsole::StaticType(),
                             &Tolvik::Loom::StaticType(), &Tolvik::ADManager::StaticType()}) {
        SCOPED_TRACE(type->FullName());
        // Exactly one of each service, and in the persistent scene, which is what lets it survive
        // the loading of another scene.
        auto found = engine::Scenes().FindObjectsOfType(*type);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0]->GetGameObject().GetScene(), &engine::Scenes().PersistentScene());
    }
    // A second listener would run the button's action twice for one press.
    for (const char* button : {"UpdateBtn", "NextBtn", "UnZipBtn", "FixBtn", "TestBtn", "LoginBtn"})
        EXPECT_EQ(Object(button).GetComponent<engine::UIButton>()->onClick.ListenerCount(), 1) << button;
    EXPECT_EQ(Jindu(), "");

    // The login SDK is bootstrapped from the settings; the client token reaches no log line.
    ASSERT_TRUE(platform::TapTapSDK::IsInitialized());
    const platform::TapConfig& tap = platform::TapTapSDK::Config();
    EXPECT_EQ(tap.clientId, BootSettings::kDefaultTapClientId);
    EXPECT_EQ(tap.clientToken, BootSettings::kDefaultTapClientToken);
    EXPECT_EQ(tap.serverUrl, BootSettings::kDefaultTapServerUrl);
    EXPECT_EQ(tap.region, platform::TapRegion::CN);
    EXPECT_EQ(platform::TapLogin::ClientId(), BootSettings::kDefaultTapClientId);
    Frames(2);
    // Looks through the entire log after two more frames, so lines written just after boot are
    // covered too.
    for (const auto& e : log.Entries())
        EXPECT_EQ(e.condition.find(BootSettings::kDefaultTapClientToken), std::string::npos);
    EXPECT_EQ(Errors(), 0);
    EXPECT_EQ(Exceptions(), 0);
    (void)boot;
}

TEST_F(FirstScriptTest, ReloadingTheBootSceneFindsTheServicesItMadeBefore) {
    // The build list gives the scene loader a function that fills the boot scene, which makes it
    // possible to load it by index more than once.
    engine::Scenes().SetBuildList(
        {{"Scenes/Boot.scene", [](engine::Scene&) { engine::FromJson(BootSceneJson()); }}});
    for (int i = 0; i < 2; ++i) {
        engine::Scenes().LoadScene(0);
        Frames(1);
    }
    // The first boot script went away with its scene, while the services stayed and had to be
    // found again by the second one instead of being made twice.
    EXPECT_EQ(engine::Scenes().FindObjectsOfType(FirstScript::StaticType()).size(), 1u);
    for (const auto* type : {&Tolvik::TolvikManager::StaticType(), &Tolvik::TolvikConsole::StaticType(),
                             &Tolvik::Loom::StaticType(), &Tolvik::ADManager::StaticType()})
        EXPECT_EQ(engine::Scenes().FindObjectsOfType(*type).size(), 1u) << type->FullName();
    EXPECT_EQ(Exceptions(), 0);
}

TEST_F(FirstScriptTest, DeleteRemovesThePackageAndTheHotUpdateFolderAndIsQuietWhenNothingIsThere) {
    Boot();
    WriteFile(Archive(), "zip");
    WriteFile(HotUpdateRoot() / "lua" / "x.lua", "return 1");
    Press("FixBtn");
    EXPECT_FALSE(fs::exists(Archive()));
    EXPECT_FALSE(fs::exists(HotUpdateRoot()));
    // Delete must stop at its two targets and leave the writable data folder itself in place.
    EXPECT_TRUE(fs::is_directory(writable.Path()));
    EXPECT_EQ(Jindu(), "已删除");

    // Clears the label, so the text after the second press can come only from that press, made
    // with nothing left to delete.
    boot_->GetGameObject().Find("Jindu")->GetComponent<engine::UIText>()->text = "";
    Press("FixBtn");
    EXPECT_EQ(Jindu(), "已删除");
    EXPECT_EQ(Exceptions(), 0);
    EXPECT_EQ(Errors(), 0);
}

TEST_F(FirstScriptTest, AnAcceptedPackageUnpacksIntoTheHotUpdateFolderAndTheBundlesAreReleased) {
    Pack(restest::BasicContent(), true);
    MakePackage();
    Boot();
    // A loaded bundle gives the unzip something to release; without it the check for an empty
    // bundle list at the end would prove nothing.
    ASSERT_NE(Tolvik::BundleManager::Instance()->LoadBundle("common", true), nullptr);
    ASSERT_FALSE(engine::AssetBundle::GetAllLoadedAssetBundles().empty());

    UnzipAndSettle();
    EXPECT_EQ(Jindu(), "解压成功");
    EXPECT_EQ(restest::ReadFile(HotUpdateRoot() / "a.txt"), "alpha");
    EXPECT_EQ(restest::ReadFile(HotUpdateRoot() / "lua" / "b.txt"), "beta");
    std::string data = writable.Str();
    // The success line comes before "准备解压444", which is the worker's last line. Other tests use
    // that line as the sign that the worker has ended.
    std::vector<std::string> expected{"准备解压111", "准备解压222", "准备解压333", "解压成功", "准备解压444"};
    EXPECT_EQ(UnzipLines(), expected);
    EXPECT_EQ(log.Count(engine::LogType::Log, Archive().string()), 1);
    EXPECT_GE(log.Count(engine::LogType::Log, data), 3);

    // The bundles are let go on the main thread after the worker has finished, so frames must run
    // before the list is empty.
    Frames(2);
    EXPECT_TRUE(engine::AssetBundle::GetAllLoadedAssetBundles().empty())
        << "the bundle manager let its bundles go";
    EXPECT_NE(engine::Scenes().FindObjectOfType<Tolvik::BundleManager>(), nullptr)
        << "the manager itself stays";
    EXPECT_EQ(Errors(), 0);
}

TEST_F(FirstScriptTest, APackageThatFailsTheCheckIsReportedLikeAFailedUnzipAndNothingIsUnpacked) {
    Pack(restest::BasicContent(), true);
    MakePackage();
    const std::string package = restest::ReadFile(Archive());
    // The offset of the archive's end record, searched from the back by its four-byte mark. The
    // signature lies in the comment behind this record.
    const size_t end = package.rfind(std::string("PK\x05\x06", 4));
    const BootPackageCheck::KeyPair other = BootPackageCheck::GenerateKeyPair();
    std::string oneByte = package;
    // Flips one bit well before the end record, so the signature stays readable but no longer fits
    // the data.
    oneByte[end / 2] ^= 0x20;
    std::string damagedComment = package;
    // Hits the tenth byte from the end, which is inside the comment, so the archive is intact and
    // the signature text is not.
    damagedComment[package.size() - 10] = '*';
    // The fixed part of the end record is 22 bytes, and its last two hold the comment length.
    // Cutting there and setting bytes 20 and 21 to zero gives a well-formed archive without a
    // signature.
    std::string unsigned_ = package.substr(0, end + 22);
    unsigned_[end + 20] = unsigned_[end + 21] = 0;
    struct Case {
        const char* name;
        std::string bytes;
        std::string publicKey;
        const char* reason;
    } cases[] = {
        {"no key configured", package, "", "no public key is configured"},
        {"one byte changed", oneByte, key.publicKey, "the signature does not match the package"},
        {"signed by another key", package, other.publicKey, "the signature does not match the package"},
        {"unsigned", unsigned_, key.publicKey, "the package is not signed"},
        {"a damaged comment", damagedComment, key.publicKey, "the package's comment is not a signature"},
        {"trailing data", package + "PK", key.publicKey, "the package has data after its archive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(Archive(), c.bytes);
        // Set for every case, as the key is part of what is tested: an empty one refuses even a
        // correctly signed package.
        BootSettings::hotUpdatePublicKey = c.publicKey;
        Boot();
        UnzipAndSettle();
        EXPECT_EQ(Jindu(), "解压失败");
        // The bundle manager makes the hot-update folder; nothing is unpacked into it.
        EXPECT_TRUE(fs::is_directory(HotUpdateRoot()) && fs::is_empty(HotUpdateRoot()));
        EXPECT_EQ(log.Count(engine::LogType::Log, "解压失败"), 1);
        // One error in total and one with the expected reason: the refusal is logged once, and no
        // second error follows from it.
        EXPECT_EQ(Errors(), 1);
        EXPECT_EQ(Errors(std::string("hot-update package refused: ") + c.reason), 1);
        engine::Object::Destroy(&boot_->GetGameObject());
        Frames(1);
        log.Clear();
    }
}

TEST_F(FirstScriptTest, DeleteThenUnzipFailsAndStillDisposesTheBundleManager) {
    Pack(restest::BasicContent(), true);
    MakePackage();
    Boot();
    ASSERT_NE(Tolvik::BundleManager::Instance()->LoadBundle("common", true), nullptr);
    // Removes the package, so the worker finds no file. The unzip must still run its closing step
    // and release the bundles.
    Press("FixBtn");
    UnzipAndSettle();
    EXPECT_EQ(Jindu(), "解压失败");
    EXPECT_EQ(log.Count(engine::LogType::Log, "解压失败"), 1);
    Frames(2);
    EXPECT_TRUE(engine::AssetBundle::GetAllLoadedAssetBundles().empty());
}

TEST_F(FirstScriptTest, ASecondUnzipPressWhileTheWorkerRunsIsIgnored) {
    // The package is a named pipe: the worker blocks opening it until the test opens the other end.
    ASSERT_EQ(::mkfifo(Archive().c_str(), 0600), 0);
    BootSettings::hotUpdatePublicKey = key.publicKey;
    // The scene is loaded through the build list instead of Boot(), because it has to be loaded a
    // second time below; boot_ is therefore looked up by hand.
    engine::Scenes().SetBuildList(
        {{"Scenes/Boot.scene", [](engine::Scene&) { engine::FromJson(BootSceneJson()); }}});
    engine::Scenes().LoadScene(0);
    Frames(1);
    boot_ = engine::Scenes().FindObjectOfType<FirstScript>();
    Press("UnZipBtn");
    Press("UnZipBtn");
    EXPECT_EQ(log.Count(engine::LogType::Log, "解压进行中，忽略本次点击"), 1);
    // Were the worker done, these frames would have put an outcome in the label.
    Frames(2);
    EXPECT_EQ(Jindu(), "") << "the worker has not finished";
    EXPECT_TRUE(boot_->IsUnzipping());

    // A boot scene loaded anew (as an engine reset does) sees the worker still running.
    engine::Scenes().LoadScene(0);
    Frames(1);
    boot_ = engine::Scenes().FindObjectOfType<FirstScript>();
    ASSERT_TRUE(boot_.Get());
    Press("UnZipBtn");
    EXPECT_EQ(log.Count(engine::LogType::Log, "解压进行中，忽略本次点击"), 2);

    // Three bytes are fewer than an archive's end record needs, so the worker ends with a refusal
    // for length and not for a missing signature.
    ASSERT_TRUE(FeedPipe(Archive(), "zip"));
    ASSERT_TRUE(boot_->WaitForUnzipWorker(std::chrono::seconds(10)));
    // Of the three presses only the first started a worker, so this line appears once.
    EXPECT_EQ(Infos("准备解压333"), 1) << "one worker ran";
    EXPECT_EQ(Infos("解压失败"), 1);
    EXPECT_EQ(Errors("hot-update package refused: the package is too short to be an archive"), 1);
    EXPECT_FALSE(boot_->IsUnzipping());
}

TEST_F(FirstScriptTest, TheUnzipWorkerRunsToItsEndAfterTheBootSceneIsGone) {
    ASSERT_EQ(::mkfifo(Archive().c_str(), 0600), 0);
    Boot();
    Press("UnZipBtn");
    // A scene without a fill function: loading it removes the boot scene and puts nothing in its
    // place.
    engine::Scenes().SetBuildList({{"Scenes/Next.scene", nullptr}});
    engine::Scenes().LoadScene(0);
    Frames(1);
    // The reference reads as null once its object is destroyed, which proves that the worker is
    // now on its own.
    ASSERT_FALSE(boot_.Get());

    ASSERT_TRUE(FeedPipe(Archive()));
    // Bounded wait for the worker's last line.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // There is no boot script left to wait through, so the log is polled until the worker's last
    // line or the deadline.
    while (Infos("准备解压444") == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(Infos("准备解压444"), 1);
    EXPECT_EQ(Infos("解压失败"), 1) << "no public key is configured";
    // Lets anything the worker handed to the main thread run with the boot scene gone.
    Frames(2);
}

// Destroyed with the engine's last objects, after the boot scene's services.
class ShutdownWitness : public engine::Component {
    ENGINE_OBJECT(ShutdownWitness, "ShutdownWitness", engine::Component)
};

// Uses no fixture because the engine has to be destroyed in the middle of the test. For the same
// reason it resets the settings and the Loom state itself, before and after.
TEST(FirstScriptShutdownTest, TheEngineWaitsForTheUnzipWorkerWhenItShutsDown) {
    TempFolder packaged, writable;
    const fs::path archive = writable.Path() / "hotupdate.zip";
    ASSERT_EQ(::mkfifo(archive.c_str(), 0600), 0);
    BootSettings::Reset();
    Tolvik::Loom::ResetForTesting();
    engine::LogCapture log;

    // The worker is let go once the engine says it waits for it, or else once the engine is gone.
    std::mutex mutex;
    std::condition_variable cv;
    bool release = false;
    // Watches for the line the engine logs when it starts to wait. The flag is set under the
    // mutex, so the releaser thread cannot miss the change between its check and its wait.
    int sink = engine::Debug::AddSink([&](const std::string& condition, const std::string&, engine::LogType) {
        if (condition.find("waiting for the unzip worker") == std::string::npos) return;
        std::lock_guard lock(mutex);
        release = true;
        cv.notify_all();
    });
    std::thread releaser([&] {
        {
            std::unique_lock lock(mutex);
            // Waits for that line, or for the release after the engine is gone. The ten-second
            // bound keeps a failing run from hanging.
            cv.wait_for(lock, std::chrono::seconds(10), [&] { return release; });
        }
        // Opening and closing the pipe lets the blocked worker read an empty package and run to
        // its end.
        FeedPipe(archive);
    });

    bool endedWithTheEngine = false;
    {
        engine::Engine eng(restest::ConfigFor(packaged, writable));
        engine::GameObject* root = engine::FromJson(BootSceneJson());
        engine::GameObject* witness = engine::GameObject::Create("Witness");
        // Keeps the witness alive through the scene change below, so that it is still there when
        // the engine shuts down.
        engine::DontDestroyOnLoad(witness);
        witness->AddComponent<ShutdownWitness>();
        root->Find("UnZipBtn")->GetComponent<engine::UIButton>()->onClick.Invoke();
        engine::Scenes().SetBuildList({{"Scenes/Next.scene", nullptr}});
        engine::Scenes().LoadScene(0);
        eng.RunFrame(0.016f);
        // The boot scene is gone and the worker still blocks on the pipe, so the wait has to come
        // from the engine's shutdown, which starts at the end of this block.
        EXPECT_EQ(log.Count(engine::LogType::Log, "准备解压444"), 0) << "the worker outlives the boot scene";
    }
    // Read before the fallback release below. If the shutdown did not wait, the worker would still
    // be blocked here and its last line missing.
    endedWithTheEngine = log.Count(engine::LogType::Log, "准备解压444") == 1;
    {
        std::lock_guard lock(mutex);
        release = true;
        cv.notify_all();
    }
    // The releaser uses the mutex, the condition variable and the pipe, so it must end before
    // these leave scope.
    releaser.join();
    // The sink captures locals by reference and must be gone before they are.
    engine::Debug::RemoveSink(sink);
    EXPECT_TRUE(endedWithTheEngine) << "the engine's shutdown joined the worker";
    Tolvik::Loom::ResetForTesting();
    BootSettings::Reset();
}

TEST_F(FirstScriptTest, DeleteIsIgnoredWhileTheUnzipWorkerRunsAndTheFolderStays) {
    Pack(restest::BasicContent(), true);
    // A live file from before, to show that the ignored delete touches neither the package nor the
    // folder.
    WriteFile(HotUpdateRoot() / "lua" / "x.lua", "return 1");
    ASSERT_EQ(::mkfifo(Archive().c_str(), 0600), 0);
    Boot();
    Press("UnZipBtn");
    Press("FixBtn");
    EXPECT_EQ(Infos("解压进行中，忽略本次点击"), 1);
    EXPECT_NE(Jindu(), "已删除");
    EXPECT_TRUE(fs::exists(Archive()));
    EXPECT_EQ(restest::ReadFile(HotUpdateRoot() / "lua" / "x.lua"), "return 1");

    // An empty package makes the unzip fail, which ends the running state without replacing the
    // folder's contents.
    ASSERT_TRUE(FeedPipe(Archive()));
    Settle();
    EXPECT_EQ(Jindu(), "解压失败");
    Frames(2);
    Press("FixBtn");
    EXPECT_EQ(Jindu(), "已删除") << "once the unzip has ended, delete works";
    EXPECT_FALSE(fs::exists(HotUpdateRoot()));
    EXPECT_EQ(Exceptions(), 0);
}

// Makes a file that not even the superuser may delete, while it lives (where the system allows
// it: ownership for an ordinary user, the immutable flag for the superuser).
class UndeletableFile {
public:
    explicit UndeletableFile(const fs::path& file) : file_(file) {
        WriteFile(file, "locked");
        // Deleting a file needs write permission on its folder, not on the file, so the parent
        // folder is made read-only for an ordinary user.
        if (::geteuid() != 0) {
            fs::permissions(file.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
            locked_ = true;
            return;
        }
        // The superuser passes permission checks, so the file itself gets the immutable flag,
        // which stops deletion even for that user.
        int fd = ::open(file.c_str(), O_RDONLY);
        int flags = 0;
        // Reads the present flags first and adds one bit, so that the file's other flags are kept.
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            // Stays false where the file system does not support the flag; the test then skips
            // itself.
            locked_ = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (fd >= 0) ::close(fd);
    }
    // Must undo the lock, or the temporary folder that holds the file could not be removed after
    // the test. The lock is a local of the test and so goes before the fixture's folders do.
    ~UndeletableFile() {
        if (!locked_) return;
        if (::geteuid() != 0) {
            fs::permissions(file_.parent_path(), fs::perms::owner_all);
            return;
        }
        int fd = ::open(file_.c_str(), O_RDONLY);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            // Clears the one bit and leaves the other flags as they are.
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        if (fd >= 0) ::close(fd);
    }
    bool Locked() const { return locked_; }

private:
    fs::path file_;
    bool locked_ = false;
};

TEST_F(FirstScriptTest, ADeleteThatFailsIsLoggedAndNotReportedAsDone) {
    Boot();
    // Placed two levels down, so the delete fails inside the recursive removal of the hot-update
    // folder and not on the folder itself.
    UndeletableFile locked(HotUpdateRoot() / "lua" / "x.lua");
    if (!locked.Locked()) GTEST_SKIP() << "this file system cannot make a file undeletable";
    Press("FixBtn");
    EXPECT_EQ(Exceptions(), 0) << "nothing escapes the button";
    // The failure turns into one error line. The label must not claim success while part of the
    // folder is still there.
    EXPECT_EQ(Errors("cannot delete"), 1);
    EXPECT_NE(Jindu(), "已删除");
}

TEST_F(FirstScriptTest, SceneButtonsLoadTheSceneFromItsBundleAndAMissingSceneIsAnError) {
    packer::ContentSpec spec = restest::BasicContent();
    // A scene file with a single root, whose name later identifies the scene that was loaded.
    std::string login = R"({"roots": [{"name": "LoginRoot"}]})";
    spec.AddAsset("modules/login", FirstScript::kLoginScene, engine::AssetKind::Scene,
                  {login.begin(), login.end()});
    Pack(spec, true);
    Boot();

    Press("NextBtn");
    // The launch scene is not in the packed content, so the press raises an error that names it,
    // and the boot scene stays active.
    EXPECT_EQ(Exceptions(std::string("Can't find ") + FirstScript::kLaunchScene), 1);
    Frames(1);
    EXPECT_EQ(engine::Scenes().GetActiveScene().GetRootGameObjects().at(0)->GetName(), "Boot");

    Press("LoginBtn");
    // The press only requests the load; the new scene becomes active in the next frame.
    Frames(1);
    EXPECT_EQ(engine::Scenes().GetActiveScene().GetName(), "LoginScene");
    auto roots = engine::Scenes().GetActiveScene().GetRootGameObjects();
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0]->GetName(), "LoginRoot");
    EXPECT_EQ(Errors(), 0);
}

TEST_F(FirstScriptTest, ASceneButtonFinishesAnEngineResetBeforeItLooksUpTheScene) {
    packer::ContentSpec spec = packer::ContentSpec::ReadFolder(
        fs::path(TOLVIK_SOURCE_DIR) / "tests" / "lua" / "content", Tolvik::ScriptKey::Get());
    std::string login = R"({"roots": [{"name": "LoginRoot"}]})";
    spec.AddAsset("modules/login", FirstScript::kLoginScene, engine::AssetKind::Scene,
                  {login.begin(), login.end()});
    spec.AddText("extra", "Assets/Extra/Note.txt", "note");
    Pack(spec, true);
    // The boot scene sits at index 1 behind another one, so the index recorded for a reset can be
    // told from a default of 0.
    engine::Scenes().SetBuildList({{"Scenes/Other.scene", nullptr}, {"Scenes/Boot.scene", [](engine::Scene&) {
                                                                         engine::FromJson(BootSceneJson());
                                                                     }}});
    engine::Scenes().LoadScene(1);
    Frames(1);
    boot_ = engine::Scenes().FindObjectOfType<FirstScript>();
    ASSERT_TRUE(boot_.Get());
    Press("LoginBtn");
    EXPECT_EQ(EngineResetManager::resetSceneIndex, 1) << "the boot scene's build index";
    Frames(1);
    ASSERT_EQ(engine::Scenes().GetActiveScene().GetName(), "LoginScene");

    // Lua runs and a bundle is loaded; then a reset reloads the boot scene.
    std::shared_ptr<luabind::LuaEnvironment> oldEnv = Tolvik::LuaManager::Instance()->LuaEnv();
    // This reference does not keep the manager alive, while the shared pointer above does keep the
    // Lua environment. The test can thus see the first become null and ask the second whether it
    // was disposed.
    engine::Ref<Tolvik::BundleManager> oldBundles = Tolvik::BundleManager::Instance();
    ASSERT_NE(oldBundles->LoadBundle("extra", true), nullptr);
    // One frame after the reset call the boot scene is back but the reset is still under way. That
    // gap is what the next press has to deal with.
    EngineResetManager::Instance()->Reset();
    Frames(1);
    ASSERT_TRUE(EngineResetManager::doing);
    boot_ = engine::Scenes().FindObjectOfType<FirstScript>();
    ASSERT_TRUE(boot_.Get());

    // Drops the lines logged so far, so the clean-up lines counted below come from the press
    // alone.
    log.Clear();
    Press("LoginBtn");
    // No frame has run since the press, so the button itself must have finished the reset,
    // disposing the old Lua environment, before it turned to the scene.
    EXPECT_FALSE(EngineResetManager::doing);
    EXPECT_TRUE(oldEnv->IsDisposed());
    EXPECT_EQ(EngineResetManager::resetSceneIndex, 1);
    EXPECT_EQ(Infos("AppMain: EngineBeforeDispose"), 1) << "Lua cleaned up first";
    EXPECT_EQ(Infos("Engine Reset Success!"), 1);
    Frames(1);
    EXPECT_FALSE(oldBundles.Get()) << "the old bundle manager is gone";
    EXPECT_EQ(engine::Scenes().GetActiveScene().GetName(), "LoginScene");
    std::vector<std::string> loaded;
    for (engine::AssetBundle* b : engine::AssetBundle::GetAllLoadedAssetBundles())
        loaded.push_back(b->GetName());
    // "extra" was loaded through the old manager and must not outlast it, whereas the login bundle
    // was loaded after the reset and stays.
    EXPECT_EQ(std::count(loaded.begin(), loaded.end(), "extra"), 0)
        << "bundles of the old manager were unloaded";
    EXPECT_EQ(std::count(loaded.begin(), loaded.end(), "modules/login"), 1);
    EXPECT_EQ(Exceptions(), 0);
}

// The packages of the tests below: signed with the fixture's key, entries given by name.
class FirstScriptHotUpdateTest : public FirstScriptTest {
protected:
    // Puts the public half of the fixture's key in the settings, so that packages from
    // WritePackage pass the signature check and a refusal comes from some other rule.
    void SetUp() override { BootSettings::hotUpdatePublicKey = key.publicKey; }
    // The hooks capture locals of their tests by reference, so none may stay installed for the
    // next test.
    void TearDown() override { FirstScriptDetail::SetUnzipEntryHook(nullptr); }

    // Names are written as given, without normalising, which lets tests build entries such as
    // "hotupdate/../outside.txt". The entry for the top folder itself comes first.
    void WritePackage(const std::vector<std::pair<std::string, std::string>>& files) {
        std::vector<crafted::Entry> entries{{"hotupdate/", "", "", ""}};
        for (const auto& [name, data] : files)
            entries.push_back({name, data, "", ""});
        WriteFile(Archive(), BootPackageCheck::Sign(crafted::Archive(entries), key.privateKey));
    }
    // The files under the hot-update folder, with their text.
    std::map<std::string, std::string> Live() const {
        std::map<std::string, std::string> out;
        // A missing folder gives the same empty map as an empty one, so "nothing was unpacked"
        // needs no separate check for existence.
        if (!fs::is_directory(HotUpdateRoot())) return out;
        // Keys are relative to the hot-update folder: hotupdate/lua/x.lua is listed as lua/x.lua.
        // Folders without files do not appear.
        for (const auto& e : fs::recursive_directory_iterator(HotUpdateRoot()))
            if (e.is_regular_file())
                out[e.path().lexically_relative(HotUpdateRoot()).string()] = restest::ReadFile(e.path());
        return out;
    }
    // What lies in the writable data folder beside the hot-update folder and its package.
    std::vector<std::string> Beside() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(writable.Path())) {
            std::string name = e.path().filename().string();
            // Whatever else is found, such as hotupdate.staging or hotupdate.old, is reported, so
            // leftovers of an unpack fail the test.
            if (name != "hotupdate" && name != "hotupdate.zip") out.push_back(name);
        }
        // The order of directory iteration is unspecified, and sorting makes two listings
        // comparable.
        std::sort(out.begin(), out.end());
        return out;
    }
    // Needs a booted scene. "old.lua" is in this version alone, so an update that merges into the
    // folder instead of replacing it would leave it behind.
    void InstallVersionOne() {
        WritePackage({{"hotupdate/a.lua", "a1"}, {"hotupdate/c.lua", "c1"}, {"hotupdate/old.lua", "o1"}});
        UnzipAndSettle();
        ASSERT_EQ(Jindu(), "解压成功");
        Frames(2);
    }
    const std::map<std::string, std::string> versionOne{{"a.lua", "a1"}, {"c.lua", "c1"}, {"old.lua", "o1"}};
};

TEST_F(FirstScriptHotUpdateTest, APackageWithAnEntryOutsideTheTopFolderWritesNothing) {
    // Taken before the first case, as the state that every refused package must leave untouched.
    const std::vector<std::string> before = Beside();
    // A sibling file, a climb out through "..", the package's own path and the same climb with
    // backslashes. "hotupdate.zip" also starts with the folder's name, so comparing names without
    // the slash would let it through.
    for (const char* outside :
         {"settings.json", "hotupdate/../outside.txt", "hotupdate.zip", "hotupdate\\..\\..\\bs.txt"}) {
        SCOPED_TRACE(outside);
        // The harmless entry comes first, so the empty folder below shows that all names are
        // checked before anything is put in place.
        WritePackage({{"hotupdate/a.lua", "a"}, {outside, "written outside"}});
        Boot();
        UnzipAndSettle();
        EXPECT_EQ(Jindu(), "解压失败");
        EXPECT_EQ(Errors("hot-update package refused: an entry"), 1);
        EXPECT_EQ(Live(), (std::map<std::string, std::string>{}));
        EXPECT_EQ(Beside(), before);
        // One of the names is the package file itself, which must not have been replaced by that
        // entry's data.
        EXPECT_NE(restest::ReadFile(Archive()), "written outside");
        engine::Object::Destroy(&boot_->GetGameObject());
        Frames(1);
        log.Clear();
    }
}

// The archive is properly signed, so the refusal comes from the check of its layout: the bytes
// hidden in the comment belong to no listed entry.
TEST_F(FirstScriptHotUpdateTest, APackageWithASecondDirectoryInAFileCommentIsRefused) {
    // "hotupdate/a.lua" listed with print("good"); a hidden local header of the same name with
    // print("evil"), listed by a second central directory inside the first one's file comment.
    WriteFile(Archive(), BootPackageCheck::Sign(crafted::TwoDirectories("hotupdate/a.lua", true).archive,
                                                key.privateKey));
    Boot();
    UnzipAndSettle();
    EXPECT_EQ(Jindu(), "解压失败");
    EXPECT_EQ(Errors("hot-update package refused: the package has data outside its entries"), 1);
    EXPECT_EQ(Live(), (std::map<std::string, std::string>{}));
}

TEST_F(FirstScriptHotUpdateTest, APackageOverTheSizeLimitIsRefusedBeforeItIsRead) {
    // 512 << 20 is 536870912 bytes, the default limit of 512 MiB.
    EXPECT_EQ(BootSettings::hotUpdateMaxPackageSize, uint64_t{512} << 20);
    WritePackage({{"hotupdate/a.lua", std::string(3000, 'a')}});
    const uint64_t size = fs::file_size(Archive());
    // One byte under the package's size refuses it, and the exact size accepts it further down:
    // the limit itself is still allowed.
    BootSettings::hotUpdateMaxPackageSize = size - 1;
    Boot();
    UnzipAndSettle();
    EXPECT_EQ(Jindu(), "解压失败");
    EXPECT_EQ(Errors("hot-update package refused: the package is larger than the limit of " +
                     std::to_string(size - 1) + " bytes"),
              1);
    EXPECT_EQ(Live(), (std::map<std::string, std::string>{}));

    BootSettings::hotUpdateMaxPackageSize = size;
    Frames(2);
    UnzipAndSettle();
    Frames(2); // the label showed the last outcome already
    EXPECT_EQ(Jindu(), "解压成功");
}

TEST(FirstScriptPackageReadTest, AFileWithoutASignedEndIsRefusedFromItsTailAlone) {
    TempFolder folder;
    const fs::path file = folder.Path() / "hotupdate.zip";
    { std::ofstream out(file, std::ios::binary); }
    // 256 MiB of zeros is under the 512 MiB limit passed below, so the size check lets it through
    // and the missing end record decides.
    fs::resize_file(file, uint64_t{256} << 20); // sparse: no end record anywhere
    const BootPackageCheck::KeyPair key = BootPackageCheck::GenerateKeyPair();
    std::string bytes;
    BootPackageCheck::Directory directory;
    EXPECT_EQ(
        FirstScriptDetail::ReadPackage(file.string(), key.publicKey, uint64_t{512} << 20, bytes, directory),
        std::optional<std::string>("the package has no end of central directory"));
    // Capacity is checked instead of size because it would still show a large read into a buffer
    // that was cut down afterwards.
    EXPECT_LT(bytes.capacity(), size_t{1} << 20) << "the rest of the file was not read";
}

TEST_F(FirstScriptHotUpdateTest, AnUnpackSwitchesTheWholeFolderInOnlyOnceEveryEntryIsWritten) {
    Boot();
    InstallVersionOne();
    EXPECT_EQ(Live(), versionOne);

    WritePackage({{"hotupdate/a.lua", "a2"},
                  {"hotupdate/big.bin", std::string(100000, 'b')},
                  {"hotupdate/c.lua", "c2"}});
    // The worker stops before "big.bin" until the test has looked.
    std::mutex mutex;
    std::condition_variable cv;
    bool reached = false, go = false;
    // Called on the worker thread with the name of the entry. At "big.bin" the new "a.lua" has
    // already been unpacked, which is the half-done state the test wants to look at.
    FirstScriptDetail::SetUnzipEntryHook([&](const std::string& name) {
        if (name != "hotupdate/big.bin") return;
        std::unique_lock lock(mutex);
        reached = true;
        cv.notify_all();
        // The wait is bounded, so a test that stops early does not leave the worker blocked for
        // good.
        cv.wait_for(lock, std::chrono::seconds(10), [&] { return go; });
    });
    Press("UnZipBtn");
    {
        std::unique_lock lock(mutex);
        // From here on the worker stands still inside the hook, so the folder can be read without
        // a race.
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return reached; }));
    }
    EXPECT_EQ(Live(), versionOne) << "half an unpack is never live";
    {
        std::lock_guard lock(mutex);
        go = true;
        cv.notify_all();
    }
    // The label may still show the first version's success, so the proof lies in the files. They
    // are final once the worker has ended.
    Settle();
    EXPECT_EQ(Jindu(), "解压成功");
    EXPECT_EQ(Live(), (std::map<std::string, std::string>{
                          {"a.lua", "a2"}, {"big.bin", std::string(100000, 'b')}, {"c.lua", "c2"}}))
        << "the old version's own files are gone with it";
    EXPECT_EQ(Beside(), std::vector<std::string>{}) << "no staging or moved-aside folder is left";
    EXPECT_EQ(Errors(), 0);
}

TEST_F(FirstScriptHotUpdateTest, AFailedUnpackLeavesTheEarlierHotUpdateExactlyAsItWas) {
    Boot();
    InstallVersionOne();
    WritePackage({{"hotupdate/a.lua", "a2"}, {"hotupdate/big.bin", "b2"}, {"hotupdate/c.lua", "c2"}});
    // The worker fails between two entries, as a full disk would.
    FirstScriptDetail::SetUnzipEntryHook([](const std::string& name) {
        // Throws on the worker thread after "a.lua" and before "c.lua", so there is a partial copy
        // that has to be thrown away.
        if (name == "hotupdate/big.bin") throw std::runtime_error("No space left on device");
    });
    UnzipAndSettle();
    Frames(2); // the label showed the last outcome already
    EXPECT_EQ(Jindu(), "解压失败");
    EXPECT_EQ(Errors("No space left on device"), 1);
    EXPECT_EQ(Live(), versionOne);
    // The failed unpack removes its own staging folder at once and does not leave it for the next
    // boot.
    EXPECT_EQ(Beside(), std::vector<std::string>{});
}

TEST_F(FirstScriptHotUpdateTest, WhatACrashLeftBesideTheHotUpdateFolderIsCleanedUpAtBoot) {
    const fs::path staging = writable.Path() / "hotupdate.staging";
    const fs::path aside = writable.Path() / "hotupdate.old";
    struct Case {
        const char* name;
        bool live, staged, movedAside;
        std::map<std::string, std::string> expected;
    } cases[] = {
        // Killed while unpacking: the half-written copy goes, the live one stays.
        {"during the unpack", true, true, false, {{"a.lua", "live"}}},
        // Killed between moving the old folder aside and renaming the new one in: rolled back.
        {"between the two renames", false, true, true, {{"a.lua", "aside"}}},
        // Killed after the switch, before the old folder was removed: the new one stays.
        {"before the old folder was removed", true, false, true, {{"a.lua", "live"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the folder left by the case before, as some cases depend on there being no live
        // one.
        fs::remove_all(HotUpdateRoot());
        if (c.live) WriteFile(HotUpdateRoot() / "a.lua", "live");
        // The package's top folder is part of the staged path, so the unpacked tree lies one level
        // down, at hotupdate.staging/hotupdate.
        if (c.staged) WriteFile(staging / "hotupdate" / "a.lua", "half");
        if (c.movedAside) WriteFile(aside / "a.lua", "aside");
        // The clean-up runs during boot, with no button pressed. It picks the live folder if there
        // is one, and otherwise the one moved aside, not the half-written copy.
        Boot();
        EXPECT_EQ(Live(), c.expected);
        EXPECT_EQ(Beside(), std::vector<std::string>{});
        engine::Object::Destroy(&boot_->GetGameObject());
        Frames(1);
    }
    // The bundle manager may have made an empty hot-update folder before the boot scene ran.
    fs::remove_all(HotUpdateRoot());
    // An empty folder must count as no live version. If its mere existence were enough, the
    // moved-aside files would be dropped and the earlier update lost.
    fs::create_directories(HotUpdateRoot());
    WriteFile(aside / "a.lua", "aside");
    Boot();
    EXPECT_EQ(Live(), (std::map<std::string, std::string>{{"a.lua", "aside"}}));
    EXPECT_EQ(Beside(), std::vector<std::string>{});
}

TEST_F(FirstScriptTest, DeleteWithAFolderInPlaceOfThePackageSaysItCannotDeleteIt) {
    // Makes a non-empty folder at the package's path. Delete expects a file there and must not
    // remove a folder tree in its place, so it reports the path as an error.
    fs::create_directories(Archive() / "inside");
    Boot();
    Press("FixBtn");
    EXPECT_TRUE(fs::is_directory(Archive()));
    EXPECT_EQ(Errors("cannot delete " + Archive().string()), 1);
    EXPECT_NE(Jindu(), "已删除");
    EXPECT_EQ(Exceptions(), 0);
}

} // namespace
} // namespace boottest
