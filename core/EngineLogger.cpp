/*
 * Copies engine log messages into an spdlog logger. Init adds the handler to the engine's message
 * event and then points the Log facade at the same logger. Each message that arrives is turned
 * into one text and written at the level its type maps to. The logger is looked up once and then
 * kept for the life of the process.
 */
#include "core/EngineLogger.h"

#include <atomic>

#include <fmt/format.h>

#include "core/Log.h"

namespace Tolvik {

namespace {

std::string WithCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

spdlog::level::level_enum LevelOf(engine::LogType type) {
    switch (type) {
    case engine::LogType::Error:
        return spdlog::level::err;
    case engine::LogType::Assert:
        return spdlog::level::debug;
    case engine::LogType::Warning:
        return spdlog::level::warn;
    case engine::LogType::Exception:
        return spdlog::level::critical;
    case engine::LogType::Log:
        return spdlog::level::info;
    }
    // Reached only by a value outside the enumerators.
    return spdlog::level::info;
}

} // namespace

const std::shared_ptr<spdlog::logger>& EngineLogger::Logger() {
    static const std::shared_ptr<spdlog::logger> log = [] {
        bool created = false;
        std::shared_ptr<spdlog::logger> logger = Common::Log::GetOrCreateLogger(kLoggerName, &created);
        // Asserts arrive at debug level, below spdlog's default threshold. A logger the host
        // registered keeps the level the host gave it.
        if (created) logger->set_level(spdlog::level::debug);
        return logger;
    }();
    return log;
}

void EngineLogger::Init() {
    static std::atomic<bool> subscribed{false};
    // exchange returns the old value, so only the first caller subscribes, even if two threads get
    // here together.
    if (!subscribed.exchange(true)) engine::Debug::AddListener(&EngineLogger::onLogMessageReceived);
    // Must come before Log::Init. Otherwise that call would create the logger, it would count as
    // already existing here, and its level would not be lowered to debug.
    Logger();
    Common::Log::Init(kLoggerName);
}

void EngineLogger::onLogMessageReceived(const std::string& condition, const std::string& stackTrace,
                                        engine::LogType type) {
    try {
        if (type == engine::LogType::Log) {
            Logger()->log(spdlog::level::info, std::string_view(condition));
            return;
        }
        // Only the trace gets CR LF line breaks; line feeds inside the condition stay as they are.
        std::string text = fmt::format("{0}\r\n{1}", condition, WithCrLf(stackTrace));
        Logger()->log(LevelOf(type), std::string_view(text));
    } catch (...) {
        // The engine log must not fail because its copy could not be written.
    }
}

} // namespace Tolvik
