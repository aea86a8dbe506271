// Forwards the engine log to the logger named "EngineLog", the logger the Log facade writes
// through, so that engine messages and framework messages end up in one log.
//
//   Tolvik::EngineLogger::Init();  // once, at start-up, on the main thread
//
// An information message is written alone; any other message is written as its text, a CR LF
// line break and its stack trace (whose line feeds become CR LF), at this level:
//   error -> error, assert -> debug, warning -> warning, exception -> fatal (spdlog's critical).
// Unless the host registered its own "EngineLog" logger beforehand, the logger is made here: it
// writes to standard error, never back into the engine log, and passes debug messages, so asserts
// are kept. A logger the host registered keeps its own sinks and level.
#pragma once

#include <memory>
#include <string>

#include <spdlog/logger.h>

#include "engine/Debug.h"

namespace Tolvik {

class EngineLogger {
public:
    static constexpr const char* kLoggerName = "EngineLog";

    // Subscribes the handler below to the engine log's message event (once, however often it is
    // called), then initialises the Log facade with "EngineLog".
    static void Init();

    // The handler of the engine log's message event.
    static void onLogMessageReceived(const std::string& condition, const std::string& stackTrace,
                                     engine::LogType type);

    // The logger named "EngineLog", taken on first use.
    static const std::shared_ptr<spdlog::logger>& Logger();
};

} // namespace Tolvik
