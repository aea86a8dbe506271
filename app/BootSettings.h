// Settings of the boot scene: where the hot-update package comes from, the digest it must have
// before it is unpacked, and the login SDK's client values. Each has a built-in default; a host
// program sets its own before the boot scene loads. Main thread only (the boot scene copies what
// its unzip worker needs before starting it).
//
// The client token is a secret: nothing writes it to the log.
#pragma once

#include <string>

class BootSettings {
public:
    static constexpr const char* kDefaultHotUpdateHost = "hotupdate.tolvik.net";
    static constexpr int kDefaultHotUpdatePort = 8000;
    static constexpr const char* kDefaultTapClientId = "tvk7boot2client9id";
    static constexpr const char* kDefaultTapClientToken = "Tvk4BootClientTokenQ8m2Lr6Xn3Pw9Zc5Hd1Ys";
    static constexpr const char* kDefaultTapServerUrl = "https://cloud-api.tolvik.net";

    // The hot-update server: plain HTTP to this host and port.
    static inline std::string hotUpdateHost = kDefaultHotUpdateHost;
    static inline int hotUpdatePort = kDefaultHotUpdatePort;
    // The SHA-256 digest, as 64 hexadecimal digits (either case), of the one hot-update package this
    // build accepts; it ships with the app build. Empty: no package is accepted.
    static inline std::string hotUpdatePackageSha256;

    // The login SDK's client identifier, client token and the cloud service's API host.
    static inline std::string tapClientId = kDefaultTapClientId;
    static inline std::string tapClientToken = kDefaultTapClientToken;
    static inline std::string tapServerUrl = kDefaultTapServerUrl;

    // Back to the built-in values.
    static void Reset();
};
