#include "engine/Debug.h"

#include <algorithm>
#include <thread>

namespace engine {

namespace {

struct LogState {
    std::recursive_mutex mutex;  // sinks may log again from inside a sink
    std::vector<std::pair<int, LogListener>> listeners;
    std::vector<std::pair<int, LogListener>> sinks;
    int nextId = 1;
    std::thread::id mainThread = std::this_thread::get_id();
    int raising = 0;  // depth of the message event on the main thread
};

LogState& state() {
    static LogState s;
    return s;
}

}  // namespace

const char* LogTypeName(LogType type) {
    switch (type) {
    case LogType::Error: return "Error";
    case LogType::Assert: return "Assert";
    case LogType::Warning: return "Warning";
    case LogType::Log: return "Log";
    case LogType::Exception: return "Exception";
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

void Debug::Write(LogType type, const std::string& message, const std::string& stackTrace) {
    LogState& s = state();
    std::vector<LogListener> listeners;
    {
        std::lock_guard lock(s.mutex);
        for (auto& [id, sink] : s.sinks) {
            try {
                sink(message, stackTrace, type);
            } catch (...) {
                // A failing sink must not take logging down with it.
            }
        }
        if (std::this_thread::get_id() != s.mainThread || s.raising > 0) return;
        for (auto& [id, l] : s.listeners) listeners.push_back(l);
    }
    // The event is raised outside the lock so that listeners may subscribe or log freely.
    ++s.raising;
    for (auto& l : listeners) {
        try {
            l(message, stackTrace, type);
        } catch (const std::exception& e) {
            std::lock_guard lock(s.mutex);
            for (auto& [id, sink] : s.sinks) {
                try {
                    sink(e.what(), "engine log listener", LogType::Exception);
                } catch (...) {
                }
            }
        } catch (...) {
        }
    }
    --s.raising;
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

void Debug::SetMainThread() {
    std::lock_guard lock(state().mutex);
    state().mainThread = std::this_thread::get_id();
}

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

}  // namespace engine
