// The advertising facade that Lua talks to: the advertising account's identifiers, whether adverts
// are enabled, requests to play one, and advert events reported back to the Lua function
// registered under "adLuaCallback".
//
//   Tolvik::ADManager* ads = Tolvik::ADManager::Instance();
//   ads->IsEnableAD(true);
//   ads->callLuaAdCallback(Tolvik::TolvikADPlayStatus::AD_PLAY_FINSH, placementId);  // reaches Lua at frame end
//
// No advertising SDK is attached: playAD does nothing, adverts are disabled by default and only
// callLuaAdCallback, the attachment point for an SDK, raises events. The account values come from
// AppSettings when the facade is made; the key is never logged. Lives on the persistent object
// "Tolvik.ADManager (Singleton)"; Dispose does nothing. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "core/Singleton.h"
#include "engine/Routine.h"
#include "engine/TypeInfo.h"

namespace Tolvik {

// An advert event as Lua receives it (a 32-bit integer).
enum class TolvikADPlayStatus : int32_t {
    AD_PLAY_FINSH = 0,
    AD_PLAY_CLOSE = 1,
    AD_LOAD_ERROR = 2,
    AD_CLICK_ACTION = 3,
    AD_PLAY_ERROR = 4,
    AD_PLAY_START = 5,
};

class ADManager : public Singleton<ADManager> {
    ENGINE_OBJECT(ADManager, "Tolvik.ADManager", engine::Component)
public:
    ADManager();

    std::string appId;
    std::string appKey; // secret: never logged
    std::string adRewardId;
    std::string luaFuncName = "adLuaCallback";

    bool IsEnableAD() const { return isEnableAD; }
    void IsEnableAD(bool enable) { isEnableAD = enable; }

    // No SDK: does nothing.
    void playAD(int adType) {}
    // Never torn down: does nothing.
    void Dispose() {}

    // Reports an advert event to Lua at the end of the current frame: the function registered
    // under luaFuncName is called with the status and an empty text; with none registered the
    // report is dropped. A Lua error goes to the engine log.
    void callLuaAdCallback(TolvikADPlayStatus status, const std::string& placementId);

protected:
    void Start() override;

private:
    engine::Routine Report(TolvikADPlayStatus status);

    bool isEnableAD = false;
};

} // namespace Tolvik
