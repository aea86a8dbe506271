// Errors of the Lua binding layer.
//
// LuaError carries a Lua error out of a protected call into C++: its text is the Lua error message
// followed by the Lua stack traceback, taken where the error was raised (an error that crosses C++
// again, Lua -> C++ -> Lua -> C++, keeps that one traceback). The traceback goes only to C++: a
// bound function that fails with a LuaError raises the error value into Lua again as it was (a
// string without the traceback, any other value the same value), so Lua's pcall receives what the
// script raised. An error value that is not a string (a table, nil, ...) is kept as it is in
// ErrorObject(), its text being its __tostring or a description. The fixed texts below are the
// errors raised for misuse of an environment or a handle.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

namespace luabind {

class LuaValue;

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
    // An error of the layer's own, or a text without a traceback.
    explicit LuaError(const std::string& text) : std::runtime_error(text), message_(text) {}
    // A Lua error: its message (the string raised, or the description of `object`), the traceback
    // ("stack traceback:" and its lines, or empty) and, when the value raised is not a string, the
    // value.
    LuaError(const std::string& message, const std::string& traceback, std::shared_ptr<const LuaValue> object)
        : std::runtime_error(traceback.empty() ? message : message + "\n" + traceback), message_(message),
          traceback_(traceback), object_(std::move(object)) {}

    // The Lua error value when it is not a string (a table, a number, userdata ...), as Lua raised
    // it; null for string errors and the layer's own.
    const LuaValue* ErrorObject() const { return object_.get(); }

    // The message alone, without the traceback: for a string error, the string Lua raised.
    const std::string& Message() const { return message_; }
    // The traceback ("stack traceback:" and its lines), or empty.
    const std::string& Traceback() const { return traceback_; }

private:
    std::string message_;
    std::string traceback_;
    std::shared_ptr<const LuaValue> object_;
};

// A value that does not convert to the C++ type asked for (raised by the conversions; at the
// boundary from Lua into C++ it becomes a Lua "bad argument" error).
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace luabind
