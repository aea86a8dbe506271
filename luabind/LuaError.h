// Errors of the Lua binding layer.
//
// LuaError carries a Lua error out of a protected call into C++: its text is the Lua error message
// followed by the Lua stack traceback taken where the error was raised. The fixed texts below are
// the errors raised for misuse of an environment or a handle.
#pragma once

#include <stdexcept>
#include <string>

namespace luabind {

// Using a handle (or the environment) after the environment was disposed.
inline constexpr const char* kEnvironmentDisposed = "The Lua environment has been disposed.";
// Using a null handle, or one whose reference was released with Dispose().
inline constexpr const char* kHandleNotSet = "The Lua handle is null or has been disposed.";
// Dispose() of an environment while Lua code of that environment is running.
inline constexpr const char* kDisposeWhileRunning =
    "The Lua environment cannot be disposed while Lua code is running.";
// Using an environment or a handle from a thread other than the one that made the environment.
inline constexpr const char* kWrongThread = "The Lua environment can only be used on its main thread.";

class LuaError : public std::runtime_error {
public:
    explicit LuaError(const std::string& text) : std::runtime_error(text) {}

    // The message alone, without the traceback.
    std::string Message() const {
        std::string text = what();
        size_t at = text.find("\nstack traceback:");
        return at == std::string::npos ? text : text.substr(0, at);
    }
    // The traceback ("stack traceback:" and its lines), or empty.
    std::string Traceback() const {
        std::string text = what();
        size_t at = text.find("\nstack traceback:");
        return at == std::string::npos ? std::string() : text.substr(at + 1);
    }
};

// A value that does not convert to the C++ type asked for (raised by the conversions; at the
// boundary from Lua into C++ it becomes a Lua "bad argument" error).
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace luabind
