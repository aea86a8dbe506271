// The Java bridge: static calls on a Java class by its fully qualified name.
//
// This machine runs no Java VM. Stand-ins implement the Java classes the framework calls and
// register under the class's Java name (platform/ holds them); the bridge answers only while the
// running platform is Android (Application::platform(), settable per test), as on a device.
//
//   engine::AndroidJavaClass helper("com.example.Helper");
//   if (helper.IsValid()) engine::JavaValue v = helper.CallStatic("isReady", {});
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace engine {

// A Java value as the bridge converts it: null, boolean, int, long, double, String or byte[].
using JavaValue =
    std::variant<std::monostate, bool, int32_t, int64_t, double, std::string, std::vector<uint8_t>>;

// A Java exception raised through the bridge; the text starts with the Java exception class.
class AndroidJavaException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A Java class's static methods, as a stand-in implements them.
class JavaClass {
public:
    virtual ~JavaClass() = default;
    // Throws AndroidJavaException for an unknown method or wrong arguments.
    virtual JavaValue CallStatic(const std::string& method, const std::vector<JavaValue>& args) = 0;
};

class AndroidJavaClass {
public:
    // Finds the class; the handle is not valid when the platform is not Android or no such class
    // is registered.
    explicit AndroidJavaClass(const std::string& className);

    bool IsValid() const { return valid_; }
    const std::string& ClassName() const { return name_; }
    // Throws AndroidJavaException on an invalid handle, for a class that is no longer registered, or
    // when the Java side throws. The call reaches the class registered under the name now.
    JavaValue CallStatic(const std::string& method, const std::vector<JavaValue>& args) const;

    // Stand-in registry (process-wide, thread-safe).
    static void RegisterClass(const std::string& className, std::shared_ptr<JavaClass> impl);
    static void UnregisterClass(const std::string& className);

private:
    std::string name_;
    bool valid_ = false;
};

} // namespace engine
