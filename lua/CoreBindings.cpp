// Lua's view of the framework hub.
#include "core/TolvikManager.h"
#include "lua/detail/Bindings.h"
#include "luabind/Class.h"
#include "luabind/EngineTypeValue.h"

namespace Tolvik::detail {

void RegisterCoreClasses() {
    luabind::Class<TolvikManager>("Tolvik.TolvikManager")
        .StaticProperty("Instance", &TolvikManager::Instance)
        .Field("showDebugMessage", &TolvikManager::showDebugMessage)
        .Field("isAssetBundleSimulateMode", &TolvikManager::isAssetBundleSimulateMode)
        .Field("isExternLuaMode", &TolvikManager::isExternLuaMode)
        .Field("isEncrypAssetBundle", &TolvikManager::isEncrypAssetBundle)
        .Field("simulateBundleType", &TolvikManager::simulateBundleType)
        .Field("audioButtonScale", &TolvikManager::audioButtonScale)
        .Method("PlayOneShot", &TolvikManager::PlayOneShot)
        .Method("ShowFPS", &TolvikManager::ShowFPS)
        .Method("ShowConsole", &TolvikManager::ShowConsole)
        .Method("EnableLoomAsyncThread", &TolvikManager::EnableLoomAsyncThread)
        .Method("Dispose", &TolvikManager::Dispose);
}

} // namespace Tolvik::detail
