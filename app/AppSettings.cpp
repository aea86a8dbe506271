#include "app/AppSettings.h"

namespace Tolvik {

namespace {
AppSettingsValues Defaults() {
    return {AppSettings::kVersionServiceHost, AppSettings::kAdAppId, AppSettings::kAdAppKey,
            AppSettings::kAdRewardId};
}
} // namespace

AppSettingsValues& AppSettings::Get() {
    static AppSettingsValues values = Defaults();
    return values;
}

void AppSettings::Reset() { Get() = Defaults(); }

} // namespace Tolvik
