// Stand-in for the Android host's helper class (Java class kJavaClassName inside
// "Quarnel.Android.jar"), which reads the packaged data of the app package. It answers from the
// mounted engine::AppPackage (a zip file or a folder) through the engine's Java bridge:
//
//   "isAssetExists"(String path)  -> boolean: the file exists in the packaged data
//   "getAssetBytes"(String path)  -> byte[]:  its content, or null when it cannot be read
//   "getAssetString"(String path) -> String:  its content as UTF-8 text, or null
//
// Register() makes the class reachable; the bridge answers only while the platform is Android.
#pragma once

#include <string>
#include <vector>

#include "engine/AndroidJava.h"

namespace platform {

class AndroidAssetHelper final : public engine::JavaClass {
public:
    static constexpr const char* kJavaClassName = "com.quarnel.android.QuarnelHelper";

    static void Register();
    static void Unregister();

    engine::JavaValue CallStatic(const std::string& method,
                                 const std::vector<engine::JavaValue>& args) override;
};

} // namespace platform
