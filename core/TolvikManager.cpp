#include "core/TolvikManager.h"

#include "core/Loom.h"
#include "core/TolvikConsole.h"
#include "core/TolvikFPS.h"
#include "engine/Debug.h"
#include "engine/Fields.h"

namespace Tolvik {

void TolvikManager::DeclareFields(engine::FieldList<TolvikManager>& fields) {
    fields.Add("showDebugMessage", &TolvikManager::showDebugMessage)
        .Add("isAssetBundleSimulateMode", &TolvikManager::isAssetBundleSimulateMode)
        .Add("isExternLuaMode", &TolvikManager::isExternLuaMode)
        .Add("isEncrypAssetBundle", &TolvikManager::isEncrypAssetBundle)
        .Add("audioButtonScale", &TolvikManager::audioButtonScale);
}

void TolvikManager::Awake() {
    audioButtonScale = 1.0f;
    audioSource = GetGameObject().AddComponent<engine::AudioSource>();
    TolvikConsole::Instance()->addIgnoreList("AppMain.lua, file is not existed");
}

void TolvikManager::PlayOneShot(const engine::Ref<engine::AudioClip>& clip, float volumeScale) {
    if (!(volumeScale > 0)) return; // 0 or less, or NaN: no sound
    audioSource->PlayOneShot(clip, volumeScale);
}

void TolvikManager::ShowFPS(bool isShow, int pos, int fontSize) {
    TolvikFPS* fps = TolvikFPS::Instance();
    if (isShow)
        fps->SetPosForFPS(pos, fontSize);
    else
        fps->DestroyFPS();
}

void TolvikManager::ShowConsole(bool isShow) {
    TolvikConsole* console = TolvikConsole::Instance();
    if (!isShow) console->DestroyConsole();
}

void TolvikManager::EnableLoomAsyncThread() { Loom::Initialize(); }

void TolvikManager::Debug(const std::string& message) const {
    if (showDebugMessage) engine::Debug::Log(message);
}

void TolvikManager::LogException(const std::exception& e) const { engine::Debug::LogException(e); }

void TolvikManager::LogException(std::exception_ptr e) const { engine::Debug::LogException(e); }

} // namespace Tolvik
