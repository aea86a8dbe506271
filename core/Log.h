// The framework's logging facade over spdlog's named loggers.
//
//   Tolvik::Common::Log::Init("EngineLog");             // done by EngineLogger::Init
//   Tolvik::Common::Log::Error("connection lost");
//   Tolvik::Common::Log::WarningFormat("{0} of {1} sent", done, total);
//
// Each call hands its message to the logger at the level of the same name (Fatal writes at
// spdlog's critical level) and adds nothing of its own. The format variants take numbered
// placeholders ("{0}", "{1}", ...) in fmt's syntax. A format string that does not fit its
// arguments never throws: the format text itself is written, with the formatting error behind it.
//
// Before Init the calls write to spdlog's default logger, so nothing logged early is lost. Any
// thread may log; Init belongs to start-up on the main thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <fmt/format.h>
#include <spdlog/logger.h>

namespace Tolvik::Common {

class Log {
public:
    using Level = spdlog::level::level_enum;

    // Writes through the logger named `name` from now on: the one registered under that name, or a
    // new one writing to standard error when none is.
    static void Init(const std::string& name);

    template <class T>
    static void Info(const T& message) {
        Write(Level::info, message);
    }
    template <class T>
    static void Warning(const T& message) {
        Write(Level::warn, message);
    }
    template <class T>
    static void Error(const T& message) {
        Write(Level::err, message);
    }
    template <class T>
    static void Fatal(const T& message) {
        Write(Level::critical, message);
    }

    template <class... Args>
    requires(sizeof...(Args) >= 1 && sizeof...(Args) <= 3) static void InfoFormat(std::string_view format,
                                                                                  const Args&... args) {
        WriteFormat(Level::info, format, fmt::make_format_args(args...));
    }
    static void InfoFormat(std::string_view format, const std::vector<std::string>& args) {
        WriteFormat(Level::info, format, args);
    }
    template <class... Args>
    requires(sizeof...(Args) >= 1 && sizeof...(Args) <= 3) static void WarningFormat(std::string_view format,
                                                                                     const Args&... args) {
        WriteFormat(Level::warn, format, fmt::make_format_args(args...));
    }
    static void WarningFormat(std::string_view format, const std::vector<std::string>& args) {
        WriteFormat(Level::warn, format, args);
    }
    template <class... Args>
    requires(sizeof...(Args) >= 1 && sizeof...(Args) <= 3) static void ErrorFormat(std::string_view format,
                                                                                   const Args&... args) {
        WriteFormat(Level::err, format, fmt::make_format_args(args...));
    }
    static void ErrorFormat(std::string_view format, const std::vector<std::string>& args) {
        WriteFormat(Level::err, format, args);
    }
    template <class... Args>
    requires(sizeof...(Args) >= 1 && sizeof...(Args) <= 3) static void FatalFormat(std::string_view format,
                                                                                   const Args&... args) {
        WriteFormat(Level::critical, format, fmt::make_format_args(args...));
    }
    static void FatalFormat(std::string_view format, const std::vector<std::string>& args) {
        WriteFormat(Level::critical, format, args);
    }

    // The logger set by Init, or null before it.
    static std::shared_ptr<spdlog::logger> Logger();
    // The logger registered under `name`, made (writing to standard error) and registered when
    // there is none; `created`, when given, tells which.
    static std::shared_ptr<spdlog::logger> GetOrCreateLogger(const std::string& name,
                                                             bool* created = nullptr);

    // For tests: forgets the logger set by Init. The framework never calls it.
    static void ResetForTesting();

private:
    template <class T>
    static void Write(Level level, const T& message) {
        if constexpr (std::is_convertible_v<const T&, const char*>) {
            const char* text = message;
            WriteText(level, text ? std::string_view(text) : std::string_view());
        } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
            WriteText(level, std::string_view(message));
        } else {
            WriteFormat(level, "{}", fmt::make_format_args(message));
        }
    }
    static void WriteText(Level level, std::string_view text);
    static void WriteFormat(Level level, std::string_view format, fmt::format_args args);
    static void WriteFormat(Level level, std::string_view format, const std::vector<std::string>& args);
};

} // namespace Tolvik::Common
