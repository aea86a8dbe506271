// The framework hub: framework-wide switches read by the resource layer and by Lua, and the debug
// channel of the framework.
//
//   Tolvik::TolvikManager* hub = Tolvik::TolvikManager::Instance();
//   hub->isEncrypAssetBundle = true;
//   hub->Debug("loaded " + path);  // written only while showDebugMessage is set
//   hub->PlayOneShot(clip, hub->audioButtonScale);
//
// Created by its first Instance() on the persistent object "Tolvik.TolvikManager (Singleton)" and
// never torn down. Its creation adds the shared audio source and creates the error console, which
// ignores the debug script loader's complaint about a missing entry module. Main thread only.
#pragma once

#include <exception>
#include <string>

#include "core/Singleton.h"
#include "engine/Audio.h"
#include "engine/TypeInfo.h"

namespace Tolvik {

class TolvikManager : public Singleton<TolvikManager> {
    ENGINE_OBJECT(TolvikManager, "Tolvik.TolvikManager", engine::Component)
public:
    static void DeclareFields(engine::FieldList<TolvikManager>& fields);

    // Debug() writes only while this is set.
    bool showDebugMessage = false;
    // Simulate bundles from the project folders; honoured only inside the editor.
    bool isAssetBundleSimulateMode = false;
    // A flag for the Lua side; nothing in the framework reads it.
    bool isExternLuaMode = false;
    // Bundle files carry the leading padding; the boot scene sets it before any bundle is read.
    bool isEncrypAssetBundle = false;
    // The bundle-manager type used in editor simulation; null when none was chosen.
    const engine::TypeInfo* simulateBundleType = nullptr;
    // Volume scale of button click sounds; 0 or less silences them.
    float audioButtonScale = 1.0f;

    // Plays `clip` once on the hub's audio source at `volumeScale`, over earlier one-shots; a scale of
    // 0 or less plays nothing.
    void PlayOneShot(const engine::Ref<engine::AudioClip>& clip, float volumeScale);

    // Shows the FPS overlay in corner `pos` with `fontSize` (see TolvikFPS::SetPosForFPS), or
    // destroys it. The overlay is created first when absent, so hiding a missing one creates it and
    // destroys it at once.
    void ShowFPS(bool isShow, int pos, int fontSize);
    // Makes sure the error console exists (it stays hidden until an error arrives), or destroys it.
    void ShowConsole(bool isShow);

    // Starts the main-thread dispatcher (Loom::Initialize).
    void EnableLoomAsyncThread();

    // The hub is never torn down: does nothing.
    void Dispose() {}

    // The framework's debug channel: writes `message` unchanged to the engine log at information
    // level, only while showDebugMessage is set.
    void Debug(const std::string& message) const;
    // Writes the exception to the engine log at exception level.
    void LogException(const std::exception& e) const;
    void LogException(std::exception_ptr e) const;

protected:
    void Awake() override;

private:
    engine::Ref<engine::AudioSource> audioSource;
};

} // namespace Tolvik
