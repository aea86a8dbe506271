// Built-in values of the app services: the version service's host and the advertising account.
// Each is a setting with a built-in default that a host program may replace before the service
// that reads it starts (AppVersion reads the host on every call; ADManager copies the account
// values when it is made). The advertising key is a secret: it is never written to any log.
// Main thread only.
#pragma once

#include <string>

namespace Tolvik {

struct AppSettingsValues {
    std::string versionServiceHost;
    std::string adAppId;
    std::string adAppKey; // secret
    std::string adRewardId;
};

class AppSettings {
public:
    static constexpr const char* kVersionServiceHost = "127.0.0.1";
    static constexpr const char* kAdAppId = "5127";
    static constexpr const char* kAdAppKey = "3f9a6c1e8b2d7045";
    static constexpr const char* kAdRewardId = "b61c9f2a7e4";

    // The values in force; writable.
    static AppSettingsValues& Get();
    // Back to the built-in defaults.
    static void Reset();
};

} // namespace Tolvik
