#include "core/Log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include "core/EngineLogger.h"
#include "engine/Debug.h"
#include "engine/Engine.h"
#include "tests/common/LogCaptureSink.h"

namespace {

using Tolvik::EngineLogger;
using Tolvik::Common::Log;
using Level = spdlog::level::level_enum;

using Line = testcommon::LogLine;
using CaptureSink = testcommon::LogCaptureSink;

// Points a logger's output at a capture sink for the test and gives it back afterwards.
class Captured {
public:
    explicit Captured(std::shared_ptr<spdlog::logger> logger)
        : logger_(std::move(logger)), saved_(logger_->sinks()), savedLevel_(logger_->level()) {
        logger_->sinks() = {sink_};
    }
    ~Captured() {
        logger_->sinks() = saved_;
        logger_->set_level(savedLevel_);
    }
    std::vector<Line> Lines() { return sink_->Lines(); }
    spdlog::logger& logger() { return *logger_; }

private:
    std::shared_ptr<spdlog::logger> logger_;
    std::shared_ptr<CaptureSink> sink_ = std::make_shared<CaptureSink>();
    std::vector<spdlog::sink_ptr> saved_;
    Level savedLevel_;
};

// Points the facade at the logger `name` and returns that logger.
std::shared_ptr<spdlog::logger> InitFacade(const std::string& name) {
    Log::ResetForTesting();
    Log::Init(name);
    return Log::Logger();
}

class LogTest : public ::testing::Test {
protected:
    ~LogTest() override { Log::ResetForTesting(); }
    Captured out{InitFacade("LogTest")};
};

TEST_F(LogTest, EachLevelWritesTheMessageUnchanged) {
    Log::Info("info {0} text");
    Log::Warning(std::string("warning"));
    Log::Error("error");
    Log::Fatal("fatal");
    Log::Info(42);
    Log::Error(static_cast<const char*>(nullptr));
    EXPECT_EQ(out.Lines(), (std::vector<Line>{{Level::info, "info {0} text"},
                                              {Level::warn, "warning"},
                                              {Level::err, "error"},
                                              {Level::critical, "fatal"},
                                              {Level::info, "42"},
                                              {Level::err, ""}}));
}

TEST_F(LogTest, FormatVariantsFillNumberedPlaceholders) {
    Log::WarningFormat("{0}", 5);
    Log::InfoFormat("{1} before {0}", "b", "a");
    Log::ErrorFormat("{0}-{1}-{2}-{0}", 1, 2.5, std::string("x"));
    Log::FatalFormat("{2}{1}{0}", std::vector<std::string>{"c", "b", "a"});
    Log::InfoFormat("{{{0}}}", 7);
    EXPECT_EQ(out.Lines(), (std::vector<Line>{{Level::warn, "5"},
                                              {Level::info, "a before b"},
                                              {Level::err, "1-2.5-x-1"},
                                              {Level::critical, "abc"},
                                              {Level::info, "{7}"}}));
}

TEST_F(LogTest, AFormatThatDoesNotFitItsArgumentsWritesItsTextInstead) {
    for (const char* format : {"{0", "{1}", "{0:q}", "}{0}", "{x}"}) {
        EXPECT_NO_THROW(Log::ErrorFormat(format, 1)) << format;
        EXPECT_NO_THROW(Log::InfoFormat(format, std::vector<std::string>{"only"})) << format;
    }
    std::vector<Line> lines = out.Lines();
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0].level, Level::err);
    EXPECT_EQ(lines[0].text.rfind("{0 (format error: ", 0), 0u) << lines[0].text;
    EXPECT_EQ(lines[3].text.rfind("{1} (format error: ", 0), 0u) << lines[3].text;
    EXPECT_EQ(lines[9].level, Level::info);
}

TEST_F(LogTest, InitWithAnUnknownNameRegistersANewLogger) {
    ASSERT_EQ(spdlog::get("LogTest.fresh"), nullptr);
    Log::Init("LogTest.fresh");
    ASSERT_NE(spdlog::get("LogTest.fresh"), nullptr);
    EXPECT_EQ(Log::Logger(), spdlog::get("LogTest.fresh"));
    Captured fresh(spdlog::get("LogTest.fresh"));
    Log::Error("to the fresh one");
    EXPECT_EQ(fresh.Lines(), (std::vector<Line>{{Level::err, "to the fresh one"}}));
    EXPECT_TRUE(out.Lines().empty());
    spdlog::drop("LogTest.fresh");
}

TEST_F(LogTest, BeforeInitMessagesGoToTheDefaultLogger) {
    Log::ResetForTesting();
    EXPECT_EQ(Log::Logger(), nullptr);
    Captured fallback(spdlog::default_logger());
    Log::Warning("early");
    Log::WarningFormat("early {0}", 2);
    EXPECT_EQ(fallback.Lines(), (std::vector<Line>{{Level::warn, "early"}, {Level::warn, "early 2"}}));
}

TEST_F(LogTest, SeveralThreadsLogAtOnce) {
    constexpr int kThreads = 6, kEach = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kEach; ++i)
                Log::InfoFormat("{0}:{1}", t, i);
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(out.Lines().size(), static_cast<size_t>(kThreads * kEach));
}

std::shared_ptr<spdlog::logger> InitEngineLogger() {
    Log::ResetForTesting();
    EngineLogger::Init();
    return EngineLogger::Logger();
}

class EngineLoggerTest : public ::testing::Test {
protected:
    ~EngineLoggerTest() override { Log::ResetForTesting(); }
    engine::Engine engine;
    Captured out{InitEngineLogger()};
};

TEST_F(EngineLoggerTest, EngineMessagesReachEngineLogAtTheirLevels) {
    engine::Debug::Write(engine::LogType::Error, "boom", "a\nb");
    engine::Debug::Write(engine::LogType::Log, "hello", "dropped\ntrace");
    engine::Debug::Write(engine::LogType::Exception, "bad", "x\ny\n");
    engine::Debug::Write(engine::LogType::Warning, "careful", "w");
    engine::Debug::Write(engine::LogType::Assert, "asserted", "");
    EXPECT_EQ(out.Lines(), (std::vector<Line>{{Level::err, "boom\r\na\r\nb"},
                                              {Level::info, "hello"},
                                              {Level::critical, "bad\r\nx\r\ny\r\n"},
                                              {Level::warn, "careful\r\nw"},
                                              {Level::debug, "asserted\r\n"}}));
}

TEST_F(EngineLoggerTest, BracesInEngineMessagesAreWrittenAsTheyStand) {
    engine::Debug::LogError("{0} and {oops");
    EXPECT_EQ(out.Lines(), (std::vector<Line>{{Level::err, "{0} and {oops\r\n"}}));
}

TEST_F(EngineLoggerTest, TheFacadeWritesToTheSameLogger) {
    EXPECT_EQ(Log::Logger(), EngineLogger::Logger());
    EXPECT_EQ(EngineLogger::Logger()->name(), "EngineLog");
    Log::ErrorFormat("{0} failed", "send");
    EXPECT_EQ(out.Lines(), (std::vector<Line>{{Level::err, "send failed"}}));
}

TEST_F(EngineLoggerTest, AnErrorLoggedByAnotherListenerIsWrittenToo) {
    int id = engine::Debug::AddListener([](const std::string& c, const std::string&, engine::LogType) {
        if (c == "outer") engine::Debug::LogError("from listener");
    });
    engine::Debug::LogWarning("outer");
    engine::Debug::RemoveListener(id);
    EXPECT_EQ(out.Lines(),
              (std::vector<Line>{{Level::warn, "outer\r\n"}, {Level::err, "from listener\r\n"}}));
}

TEST_F(EngineLoggerTest, InitTwiceStillWritesEachMessageOnce) {
    EngineLogger::Init();
    engine::Debug::LogWarning("once");
    EXPECT_EQ(out.Lines().size(), 1u);
}

// With the logger as Init leaves it (writing to standard error), an engine message is logged once
// and debug-level asserts pass its threshold.
TEST(EngineLoggerOutput, WritesNeverComeBackIntoTheEngineLog) {
    engine::Engine engine;
    EngineLogger::Init();
    engine::LogCapture log;
    engine::Debug::LogError("EngineLoggerOutput error");
    engine::Debug::LogAssertion("EngineLoggerOutput assert");
    EXPECT_EQ(log.Entries().size(), 2u);
    EXPECT_LE(EngineLogger::Logger()->level(), spdlog::level::debug);
    Log::ResetForTesting();
}

// The logger is taken once per process, at first use, so this runs in a process of its own.
TEST(EngineLoggerHostLogger, InitKeepsTheLevelOfALoggerTheHostRegistered) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto host = std::make_shared<spdlog::logger>("EngineLog",
                                                         std::make_shared<spdlog::sinks::null_sink_mt>());
            host->set_level(Level::warn);
            spdlog::register_logger(host);
            EngineLogger::Init();
            bool kept =
                EngineLogger::Logger() == host && Log::Logger() == host && host->level() == Level::warn;
            std::exit(kept ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
