/*
 * Turns each path query into one static call on the Java helper and unpacks the variant that comes
 * back. The queries go through Call, which checks the platform before AndroidHelper makes or
 * reuses the handle. The two readers turn an empty result into nothing, while a value of an
 * unexpected type raises AndroidJavaException.
 */
#include "resources/QuarnelAndroidPlugin.h"

#include "engine/Application.h"
#include "platform/AndroidAssetHelper.h"

namespace Tolvik {

void QuarnelAndroidPlugin::ErrorNotSupport() {
    throw PluginException(
        "[QuarnelAndroidPlugin] An error occurred in the Android plugin: is Quarnel.Android.jar present in "
        "Assets/Plugins/Android/libs? The Quarnel DLL mode is not supported either.");
}

engine::AndroidJavaClass& QuarnelAndroidPlugin::AndroidHelper() {
    if (!_helper) {
        auto helper =
            std::make_unique<engine::AndroidJavaClass>(platform::AndroidAssetHelper::kJavaClassName);
        // The handle is stored only once it has proved valid, so a failed attempt leaves _helper
        // null and the next call tries again.
        if (!helper->IsValid()) ErrorNotSupport();
        _helper = std::move(helper);
    }
    return *_helper;
}

engine::JavaValue QuarnelAndroidPlugin::Call(const char* method, const std::string& path) {
    // Checked first, so that a query off Android never creates a Java class handle.
    if (engine::Application::platform() != engine::RuntimePlatform::Android) ErrorNotSupport();
    return AndroidHelper().CallStatic(method, {path});
}

bool QuarnelAndroidPlugin::IsAssetExists(const std::string& path) {
    engine::JavaValue v = Call("isAssetExists", path);
    // An empty result is no answer to a yes-or-no question, so it reaches the throw as well,
    // unlike in the two readers.
    if (const bool* b = std::get_if<bool>(&v)) return *b;
    throw engine::AndroidJavaException(
        "java.lang.ClassCastException: isAssetExists did not return a boolean");
}

std::optional<std::vector<uint8_t>> QuarnelAndroidPlugin::GetAssetBytes(const std::string& path) {
    engine::JavaValue v = Call("getAssetBytes", path);
    if (auto* bytes = std::get_if<std::vector<uint8_t>>(&v)) return std::move(*bytes);
    if (std::holds_alternative<std::monostate>(v)) return std::nullopt;
    throw engine::AndroidJavaException("java.lang.ClassCastException: getAssetBytes did not return a byte[]");
}

std::optional<std::string> QuarnelAndroidPlugin::GetAssetString(const std::string& path) {
    engine::JavaValue v = Call("getAssetString", path);
    if (auto* text = std::get_if<std::string>(&v)) return std::move(*text);
    if (std::holds_alternative<std::monostate>(v)) return std::nullopt;
    throw engine::AndroidJavaException(
        "java.lang.ClassCastException: getAssetString did not return a String");
}

} // namespace Tolvik
