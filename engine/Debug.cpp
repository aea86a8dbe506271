#include "engine/Debug.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <thread>
#include <utility>

namespace engine {

namespace {

// A message logged on the main thread while the event is being raised, waiting for its turn.
struct Nested {
    LogType type;
    std::string message;
    std::string stackTrace;
    int depth; // 1 for a message logged while an outermost message is raised, and so on
};

struct LogState {
    std::recursive_mutex mutex; // sinks may log again from inside a sink
    std::vector<std::pair<int, LogListener>> listeners;
    std::vector<std::pair<int, LogListener>> sinks;
    int nextId = 1;
    std::atomic<std::thread::id> mainThread{std::this_thread::get_id()};
    // Main thread only: the event in progress and the messages logged from inside it.
    bool raising = false;
    int depth = 0; // nesting depth of the message being raised
    std::deque<Nested> nested;
    int nestedTaken = 0;   // nested messages queued for the current outermost message
    int nestedDropped = 0; // nested messages past a bound, not raised
};

LogState& state() {
    static LogState s;
    return s;
}

} // namespace

const char* LogTypeName(LogType type) {
    switch (type) {
    case LogType::Error:
        return "Error";
    case LogType::Assert:
        return "Assert";
    case LogType::Warning:
        return "Warning";
    case LogType::Log:
        return "Log";
    case LogType::Exception:
        return "Exception";
    }
    return "Log";
}

void Debug::LogException(const std::exception& e, const std::string& where) {
    Write(LogType::Exception, e.what(), where);
}

void Debug::LogException(std::exception_ptr e, const std::string& where) {
    try {
        if (e) std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        LogException(ex, where);
    } catch (...) {
        Write(LogType::Exception, "unknown exception", where);
    }
}

namespace {

void WriteToSinks(LogState& s, LogType type, const std::string& message, const std::string& stackTrace) {
    std::lock_guard lock(s.mutex);
    for (auto& [id, sink] : s.sinks) {
        try {
            sink(message, stackTrace, type);
        } catch (...) {
            // A failing sink must not take logging down with it.
        }
    }
}

// Raises the event for one message to the listeners subscribed when it begins. Outside the lock,
// so that listeners may subscribe or log freely.
void Raise(LogState& s, LogType type, const std::string& message, const std::string& stackTrace) {
    std::vector<LogListener> listeners;
    {
        std::lock_guard lock(s.mutex);
        for (auto& [id, l] : s.listeners)
            listeners.push_back(l);
    }
    for (auto& l : listeners) {
        try {
            l(message, stackTrace, type);
        } catch (const std::exception& e) {
            WriteToSinks(s, LogType::Exception, e.what(), "engine log listener");
        } catch (...) {
        }
    }
}

} // namespace

void Debug::Write(LogType type, const std::string& message, const std::string& stackTrace) {
    LogState& s = state();
    WriteToSinks(s, type, message, stackTrace);
    if (std::this_thread::get_id() != s.mainThread.load(std::memory_order_relaxed)) return;
    if (s.raising) {
        // Logged by a listener: raised after the current message, within the bounds.
        if (s.depth >= kMaxNestedDepth || s.nestedTaken >= kMaxNestedMessages) {
            ++s.nestedDropped;
            return;
        }
        ++s.nestedTaken;
        s.nested.push_back({type, message, stackTrace, s.depth + 1});
        return;
    }
    // Leaves the state ready for the next outermost message, however this one ends.
    struct Raising {
        LogState& s;
        explicit Raising(LogState& state) : s(state) { s.raising = true; }
        ~Raising() {
            s.nested.clear();
            s.nestedTaken = 0;
            s.depth = 0;
            s.raising = false;
        }
    };
    int dropped = 0;
    {
        Raising raising(s);
        Raise(s, type, message, stackTrace);
        while (!s.nested.empty()) {
            Nested next = std::move(s.nested.front());
            s.nested.pop_front();
            s.depth = next.depth;
            Raise(s, next.type, next.message, next.stackTrace);
        }
        dropped = std::exchange(s.nestedDropped, 0);
    }
    if (dropped > 0)
        WriteToSinks(s, LogType::Warning,
                     std::to_string(dropped) +
                         " messages logged from inside engine log listeners were not raised to the listeners "
                         "(nested too deeply or too many).",
                     "");
}

int Debug::AddListener(LogListener listener) {
    std::lock_guard lock(state().mutex);
    int id = state().nextId++;
    state().listeners.emplace_back(id, std::move(listener));
    return id;
}

void Debug::RemoveListener(int id) {
    std::lock_guard lock(state().mutex);
    std::erase_if(state().listeners, [id](auto& p) { return p.first == id; });
}

int Debug::AddSink(LogListener sink) {
    std::lock_guard lock(state().mutex);
    int id = state().nextId++;
    state().sinks.emplace_back(id, std::move(sink));
    return id;
}

void Debug::RemoveSink(int id) {
    std::lock_guard lock(state().mutex);
    std::erase_if(state().sinks, [id](auto& p) { return p.first == id; });
}

void Debug::SetMainThread() { state().mainThread.store(std::this_thread::get_id()); }

bool Debug::IsMainThread() { return std::this_thread::get_id() == state().mainThread.load(); }

LogCapture::LogCapture() {
    sink_ = Debug::AddSink([this](const std::string& c, const std::string& st, LogType t) {
        std::lock_guard lock(mutex_);
        entries_.push_back({t, c, st});
    });
}

LogCapture::~LogCapture() { Debug::RemoveSink(sink_); }

std::vector<LogCapture::Entry> LogCapture::Entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

int LogCapture::Count(LogType type, const std::string& text) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
        return e.type == type && e.condition.find(text) != std::string::npos;
    }));
}

void LogCapture::Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

} // namespace engine
