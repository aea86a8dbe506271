// The bridge to the Android host's helper class (platform::AndroidAssetHelper stands in for it on
// this machine), reached through the engine's Java bridge. Off Android every call raises
// QuarnelAndroidPlugin::PluginException. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/AndroidJava.h"

namespace Tolvik {

class QuarnelAndroidPlugin {
public:
    class PluginException : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // The helper class's handle, made on first use and then kept.
    static engine::AndroidJavaClass& AndroidHelper();
    static bool IsAssetExists(const std::string& path);
    static std::optional<std::vector<uint8_t>> GetAssetBytes(const std::string& path);
    static std::optional<std::string> GetAssetString(const std::string& path);
    [[noreturn]] static void ErrorNotSupport();

private:
    static engine::JavaValue Call(const char* method, const std::string& path);
    static inline std::unique_ptr<engine::AndroidJavaClass> _helper;
};

} // namespace Tolvik
