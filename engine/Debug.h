// The engine log: information, warning, error, assert and exception messages.
//
// Writes are thread-safe. Sinks see every message from any thread; the message event
// (condition, stack trace, type) is raised only for messages written on the main thread, to
// subscribers in the order they subscribed.
//
// A message written on the main thread while the event is being raised (a listener that logs)
// goes to the sinks at once and is raised after the current message has reached every listener,
// in the order written. So that a listener that logs on every message cannot hang the frame, this
// nesting is bounded: a message more than kMaxNestedDepth levels deep, or past the
// kMaxNestedMessages-th message nested under one outermost message, reaches the sinks only; once
// the outermost message is done, one warning tells the sinks how many were not raised.
#pragma once

#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace engine {

// The engine's numbering of log types.
enum class LogType { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };

const char* LogTypeName(LogType type);

using LogListener = std::function<void(const std::string& condition, const std::string& stackTrace, LogType)>;

class Debug {
public:
    // Bounds on messages logged from inside the message event (see the top of this file).
    static constexpr int kMaxNestedDepth = 8;
    static constexpr int kMaxNestedMessages = 256;

    static void Log(const std::string& message) { Write(LogType::Log, message); }
    static void LogWarning(const std::string& message) { Write(LogType::Warning, message); }
    static void LogError(const std::string& message) { Write(LogType::Error, message); }
    static void LogAssertion(const std::string& message) { Write(LogType::Assert, message); }
    // Logs an exception: its text as the condition, `where` as the stack trace.
    static void LogException(const std::exception& e, const std::string& where = "");
    static void LogException(std::exception_ptr e, const std::string& where = "");
    static void Write(LogType type, const std::string& message, const std::string& stackTrace = "");

    // The message event (main-thread messages).
    static int AddListener(LogListener listener);
    static void RemoveListener(int id);
    // Sinks (every message, any thread, called under the log's lock).
    static int AddSink(LogListener sink);
    static void RemoveSink(int id);

    // Marks the calling thread as the main thread (the engine does, when it is made).
    static void SetMainThread();
    // True on the main thread. Any thread.
    static bool IsMainThread();
};

// Collects every engine log message while it lives (for tests and tools).
class LogCapture {
public:
    struct Entry {
        LogType type;
        std::string condition;
        std::string stackTrace;
    };
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Entry> Entries() const;
    // Number of messages of `type` whose condition contains `text`.
    int Count(LogType type, const std::string& text = "") const;
    bool Contains(LogType type, const std::string& text) const { return Count(type, text) > 0; }
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    int sink_;
};

} // namespace engine
