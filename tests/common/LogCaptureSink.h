#pragma once

// A spdlog sink that keeps every message a logger hands it, level and text, for tests that read
// what the logging facade wrote.

#include <mutex>
#include <ostream>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>
#include <string>
#include <vector>

namespace testcommon {

struct LogLine {
    spdlog::level::level_enum level;
    std::string text;
    friend bool operator==(const LogLine&, const LogLine&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const LogLine& l) {
    return os << spdlog::level::to_string_view(l.level).data() << ": " << l.text;
}

class LogCaptureSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<LogLine> Lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        lines_.push_back({msg.level, std::string(msg.payload.data(), msg.payload.size())});
    }
    void flush_() override {}

private:
    std::vector<LogLine> lines_;
};

} // namespace testcommon
