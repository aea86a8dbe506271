#pragma once

// Collects what the Log facade writes while it lives: the facade writes through a logger of the
// given name whose only sink, for that time, is this capture.

#include "core/Log.h"
#include "tests/common/LogCaptureSink.h"

#include <memory>
#include <spdlog/spdlog.h>
#include <string>
#include <vector>

namespace net_test {

class FacadeLogCapture {
public:
    using Line = testcommon::LogLine;

    explicit FacadeLogCapture(const std::string& loggerName) {
        Tolvik::Common::Log::Init(loggerName);
        logger_ = Tolvik::Common::Log::GetOrCreateLogger(loggerName);
        saved_ = logger_->sinks();
        logger_->sinks() = {sink_};
        logger_->set_level(spdlog::level::trace);
    }
    ~FacadeLogCapture() {
        logger_->sinks() = saved_;
        Tolvik::Common::Log::ResetForTesting();
    }
    FacadeLogCapture(const FacadeLogCapture&) = delete;
    FacadeLogCapture& operator=(const FacadeLogCapture&) = delete;

    std::vector<Line> Lines() const { return sink_->Lines(); }
    // Number of lines that read exactly `text`.
    int Count(const std::string& text) const {
        int n = 0;
        for (const Line& l : sink_->Lines())
            n += l.text == text;
        return n;
    }

private:
    std::shared_ptr<testcommon::LogCaptureSink> sink_ = std::make_shared<testcommon::LogCaptureSink>();
    std::shared_ptr<spdlog::logger> logger_;
    std::vector<spdlog::sink_ptr> saved_;
};

} // namespace net_test
