// Settings of the boot scene: where the hot-update package comes from, the key its signature must
// verify with before it is unpacked, and the login SDK's client values. Each has a built-in default; a host
// program sets its own before the boot scene loads. Main thread only (the boot scene copies what
// its unzip worker needs before starting it).
//
// The client token is a secret: nothing writes it to the log.
#pragma once

#include <cstdint>
#include <string>

class BootSettings {
public:
    static constexpr const char* kDefaultHotUpdateHost = "hotupdate.tolvik.net";
    static constexpr int kDefaultHotUpdatePort = 8000;
    static constexpr const char* kDefaultTapClientId = "tvk7boot2client9id";
    static constexpr const char* kDefaultTapClientToken = "Tvk4BootClientTokenQ8m2Lr6Xn3Pw9Zc5Hd1Ys";
    static constexpr const char* kDefaultTapServerUrl = "https://cloud-api.tolvik.net";
    static constexpr uint64_t kDefaultHotUpdateMaxPackageSize = uint64_t{512} << 20; // 512 MiB

    // The hot-update server: plain HTTP to this host and port.
    static inline std::string hotUpdateHost = kDefaultHotUpdateHost;
    static inline int hotUpdatePort = kDefaultHotUpdatePort;
    // The publisher's Ed25519 public key in Base64 (44 characters, as the public key file of
    // `tolvik-packer keygen` holds it after its label); it ships with the app build, the private
    // key never does. Only a package signed with its private key is unpacked (BootPackageCheck).
    // No default: empty, and every package is refused.
    static inline std::string hotUpdatePublicKey;
    // The largest package file the unzip reads, in bytes; a larger one is refused before it is
    // read (the check holds the whole package in memory).
    static inline uint64_t hotUpdateMaxPackageSize = kDefaultHotUpdateMaxPackageSize;

    // The login SDK's client identifier, client token and the cloud service's API host.
    static inline std::string tapClientId = kDefaultTapClientId;
    static inline std::string tapClientToken = kDefaultTapClientToken;
    static inline std::string tapServerUrl = kDefaultTapServerUrl;

    // Back to the built-in values.
    static void Reset();
};
