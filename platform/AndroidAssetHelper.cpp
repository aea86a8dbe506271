#include "platform/AndroidAssetHelper.h"

#include <memory>

#include "engine/AppPackage.h"

namespace platform {

void AndroidAssetHelper::Register() {
    engine::AndroidJavaClass::RegisterClass(kJavaClassName, std::make_shared<AndroidAssetHelper>());
}

void AndroidAssetHelper::Unregister() { engine::AndroidJavaClass::UnregisterClass(kJavaClassName); }

engine::JavaValue AndroidAssetHelper::CallStatic(const std::string& method,
                                                 const std::vector<engine::JavaValue>& args) {
    const bool known = method == "isAssetExists" || method == "getAssetBytes" || method == "getAssetString";
    if (!known)
        throw engine::AndroidJavaException("java.lang.NoSuchMethodError: no static method '" + method + "'");
    const std::string* path = args.size() == 1 ? std::get_if<std::string>(&args[0]) : nullptr;
    if (!path)
        throw engine::AndroidJavaException("java.lang.NoSuchMethodError: '" + method +
                                           "' takes one String argument");
    if (method == "isAssetExists") return engine::AppPackage::Exists(*path);
    std::optional<std::vector<uint8_t>> bytes = engine::AppPackage::Read(*path);
    if (!bytes) return std::monostate{};
    if (method == "getAssetBytes") return std::move(*bytes);
    return std::string(bytes->begin(), bytes->end());
}

} // namespace platform
