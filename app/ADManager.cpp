#include "app/ADManager.h"

#include "app/AppSettings.h"
#include "engine/Debug.h"
#include "lua/LuaManager.h"
#include "luabind/Class.h"

namespace Tolvik {

ADManager::ADManager()
    : appId(AppSettings::Get().adAppId), appKey(AppSettings::Get().adAppKey),
      adRewardId(AppSettings::Get().adRewardId) {}

void ADManager::Start() {
    engine::Debug::Log("AD appId: " + appId);
    engine::Debug::Log("AD appRewardId: " + adRewardId);
}

void ADManager::callLuaAdCallback(TolvikADPlayStatus status, const std::string& placementId) {
    StartRoutine(Report(status));
}

engine::Routine ADManager::Report(TolvikADPlayStatus status) {
    co_await engine::EndOfFrame{};
    luabind::LuaFunctionHandle f = LuaManager::Instance()->GetLuaFunction(luaFuncName);
    if (!f) co_return;
    f.Call<void>(static_cast<int32_t>(status), std::string());
}

} // namespace Tolvik

LUABIND_REGISTER(ADManager) {
    using Tolvik::ADManager;
    luabind::Class<ADManager>("Tolvik.ADManager")
        .StaticProperty("Instance", &ADManager::Instance)
        .Property(
            "IsEnableAD", [](const ADManager& m) { return m.IsEnableAD(); },
            [](ADManager& m, bool enable) { m.IsEnableAD(enable); })
        .Method("playAD", &ADManager::playAD)
        .Method("Dispose", &ADManager::Dispose);
}
