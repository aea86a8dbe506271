/*
 * Keeps the facade's current logger in one atomic shared pointer, which Init sets and each write
 * loads. While it is empty, writes go to spdlog's default logger. Format calls build the finished
 * text first and then hand it to the logger, so a formatting error can be written in place of the
 * message.
 */
#include "core/Log.h"

#include <atomic>
#include <exception>
#include <mutex>

#include <fmt/args.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

namespace Tolvik::Common {

namespace {

std::atomic<std::shared_ptr<spdlog::logger>>& InitLogger() {
    static std::atomic<std::shared_ptr<spdlog::logger>> logger;
    return logger;
}

// Returns an owning pointer, so a logger replaced by another thread stays alive until the current
// write is done.
std::shared_ptr<spdlog::logger> Target() {
    if (std::shared_ptr<spdlog::logger> logger = InitLogger().load()) return logger;
    return spdlog::default_logger();
}

// The format text as it stands, with what went wrong behind it.
std::string Unformatted(std::string_view format, const std::exception& e) {
    std::string text(format);
    text += " (format error: ";
    text += e.what();
    text += ")";
    return text;
}

} // namespace

void Log::Init(const std::string& name) { InitLogger().store(GetOrCreateLogger(name)); }

std::shared_ptr<spdlog::logger> Log::Logger() { return InitLogger().load(); }

std::shared_ptr<spdlog::logger> Log::GetOrCreateLogger(const std::string& name, bool* created) {
    static std::mutex creating;
    // Makes lookup and registration one step for callers of this method. Code that registers with
    // spdlog directly does not take this lock, hence the catch below.
    std::lock_guard lock(creating);
    if (created) *created = false;
    if (std::shared_ptr<spdlog::logger> logger = spdlog::get(name)) return logger;
    auto logger = std::make_shared<spdlog::logger>(name, std::make_shared<spdlog::sinks::stderr_sink_mt>());
    try {
        // Applies spdlog's global settings to the logger and registers it; a name already taken
        // throws.
        spdlog::initialize_logger(logger);
    } catch (const spdlog::spdlog_ex&) {
        // Registered by someone else in the meantime: use theirs.
        if (std::shared_ptr<spdlog::logger> theirs = spdlog::get(name)) return theirs;
    }
    // Set only once registration is through, so a caller that adjusts new loggers leaves someone
    // else's alone.
    if (created) *created = true;
    return logger;
}

void Log::ResetForTesting() { InitLogger().store(nullptr); }

void Log::WriteText(Level level, std::string_view text) {
    try {
        Target()->log(level, text);
    } catch (...) {
        // Logging never takes its caller down.
    }
}

void Log::WriteFormat(Level level, std::string_view format, fmt::format_args args) {
    std::shared_ptr<spdlog::logger> logger = Target();
    // Skips the cost of formatting for a level the logger would drop.
    if (!logger->should_log(level)) return;
    std::string text;
    try {
        text = fmt::vformat(format, args);
    } catch (const std::exception& e) {
        text = Unformatted(format, e);
    }
    try {
        // Passed as plain text, so braces that came in with an argument are not read as
        // placeholders.
        logger->log(level, std::string_view(text));
    } catch (...) {
    }
}

void Log::WriteFormat(Level level, std::string_view format, const std::vector<std::string>& args) {
    fmt::dynamic_format_arg_store<fmt::format_context> store;
    // The store holds references to the strings, not copies; they stay valid because the text is
    // built before this call returns.
    for (const std::string& a : args)
        store.push_back(std::cref(a));
    WriteFormat(level, format, fmt::format_args(store));
}

} // namespace Tolvik::Common
