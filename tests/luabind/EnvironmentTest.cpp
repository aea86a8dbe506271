// The environment: running chunks, script loaders, text-only loading, ticking and disposal.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/Debug.h"
#include "luabind/LuaEnvironment.h"

using luabind::Bytes;
using luabind::LuaEnvironment;
using luabind::LuaError;
using luabind::LuaValues;

namespace {

// Drives a Lua environment the way a host does: DoString runs chunks, AddLoader feeds require,
// Tick advances and Dispose shuts down. A test builds its own environment, so globals, loaders and
// collector settings do not carry over to the next one; inside a test the statements share one VM,
// so their order matters. Results come back as LuaValues in return order, and failures as
// LuaError, whose text ErrorOf extracts for searching. Loaders answer with source as Bytes, which
// ToBytes copies from a string byte for byte.
Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Nothing is reported here when the chunk succeeds: callers search the returned text for a phrase
// of the expected message, and a missing error shows there. Only LuaError is caught, so an
// exception of another type leaves this function and fails the test.
std::string ErrorOf(LuaEnvironment& env, const std::string& chunk) {
    try {
        env.DoString(chunk);
    } catch (const LuaError& e) {
        return e.what();
    }
    return "";
}

TEST(LuaEnvironment, DoStringReturnsEveryResult) {
    LuaEnvironment env;
    LuaValues r = env.DoString("return 1, 2.5, 'three', nil, true");
    // Five values, because the nil in fourth place counts as a result. ASSERT stops the test here,
    // as the indexing below needs all five.
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[0].AsInteger(), 1);
    EXPECT_DOUBLE_EQ(r[1].AsNumber(), 2.5);
    EXPECT_EQ(r[2].AsString(), "three");
    EXPECT_TRUE(r[3].IsNil());
    EXPECT_TRUE(r[4].AsBool());
    // A chunk without a return gives an empty list, not one nil.
    EXPECT_TRUE(env.DoString("x = 1").empty());
    EXPECT_EQ(env.DoString("return x")[0].AsInteger(), 1); // the global scope
}

TEST(LuaEnvironment, ErrorsCarryMessageChunkNameAndTraceback) {
    LuaEnvironment env;
    try {
        env.DoString("local function inner() error('boom') end\ninner()", "chunk");
        FAIL() << "no error";
    } catch (const LuaError& e) {
        EXPECT_EQ(e.Message(), "[string \"chunk\"]:1: boom");
        EXPECT_NE(e.Traceback().find("stack traceback:"), std::string::npos);
        EXPECT_NE(e.Traceback().find("inner"), std::string::npos);
    }
    // Syntax errors are reported too, and a non-string error value is described.
    EXPECT_NE(ErrorOf(env, "return +").find("unexpected symbol"), std::string::npos);
    // A table without __tostring has no text of its own, so the message names its type instead.
    EXPECT_NE(ErrorOf(env, "error({})").find("error object is a table value"), std::string::npos);
    // The environment keeps working after errors.
    EXPECT_EQ(env.DoString("return 7")[0].AsInteger(), 7);
    // Three failures came before this; an error value or traceback left behind by one of them
    // would raise the top above 1.
    EXPECT_EQ(lua_gettop(env.State()), 1) << "only the resting message handler";
}

TEST(LuaEnvironment, PrecompiledChunksAreRefusedEverywhere) {
    LuaEnvironment env;
    std::string bytecode = env.DoString("return string.dump(function() return 42 end)")[0].AsString();
    // Checks the premise of the test: an escape byte followed by "Lua" is the signature by which
    // Lua recognises a binary chunk.
    ASSERT_EQ(bytecode.substr(0, 4), "\x1bLua");
    try {
        env.DoString(bytecode);
        FAIL() << "bytecode ran";
    } catch (const LuaError& e) {
        EXPECT_NE(std::string(e.what()).find("attempt to load a binary chunk"), std::string::npos);
    }
    env.Globals().Set("code", bytecode);
    // Mode 'b' asks for binary only. load reports a refusal by returning nil and a message instead
    // of raising, hence the two results.
    LuaValues r = env.DoString("return load(code, 'c', 'b')"); // even when Lua asks for binary
    EXPECT_TRUE(r[0].IsNil());
    EXPECT_NE(r[1].AsString().find("attempt to load a binary chunk"), std::string::npos);
    EXPECT_EQ(env.DoString("return load('return 5')()")[0].AsInteger(), 5); // text still loads

    // Answers every module name with the bytecode, so the refusal must come from the step that
    // loads what a loader returned.
    env.AddLoader([&](std::string&) -> std::optional<Bytes> { return ToBytes(bytecode); });
    EXPECT_NE(ErrorOf(env, "require 'compiled'").find("attempt to load a binary chunk"), std::string::npos);
}

TEST(LuaEnvironment, RequireSearchesPreloadThenLoadersAndNothingOnDisk) {
    LuaEnvironment env;
    // Counted before any loader is added: the entry that serves the script loaders is there from
    // the start, next to the preload one.
    EXPECT_EQ(env.DoString("return #package.searchers")[0].AsInteger(), 2);
    EXPECT_TRUE(env.DoString("return package.loadlib")[0].IsNil());

    std::vector<std::string> asked;
    // The name arrives by reference and is recorded before it is overwritten. Returning nullopt
    // passes the request on to the next loader.
    env.AddLoader([&](std::string& name) -> std::optional<Bytes> {
        asked.push_back(name);
        if (name != "ui.main") return std::nullopt;
        name = "Assets/Lua/ui/main.lua"; // becomes the chunk name
        return ToBytes("local m = {}\nfunction m.fail() error('inside') end\nreturn m");
    });
    env.AddLoader([&](std::string& name) -> std::optional<Bytes> {
        if (name != "second") return std::nullopt;
        return ToBytes("\xEF\xBB\xBFreturn 'from the second loader'"); // a byte order mark is skipped
    });
    // require returns the module and, as second result, the name under which the loader found it.
    LuaValues r = env.DoString("local m, where = require 'ui.main'; return m, where");
    EXPECT_TRUE(r[0].IsTable());
    EXPECT_EQ(r[1].AsString(), "Assets/Lua/ui/main.lua");
    EXPECT_NE(ErrorOf(env, "require('ui.main').fail()").find("Assets/Lua/ui/main.lua:2: inside"),
              std::string::npos);
    EXPECT_EQ(env.DoString("return require 'second'")[0].AsString(), "from the second loader");
    EXPECT_EQ(env.DoString("require 'ui.main'; return 1")[0].AsInteger(), 1);
    // ui.main has been required three times by now, but package.loaded answers the second and
    // third. The count goes by name because the request for 'second' passed through this loader as
    // well.
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "ui.main"), 1) << "loaded once";

    std::string missing = ErrorOf(env, "require 'nowhere'");
    EXPECT_NE(missing.find("module 'nowhere' not found"), std::string::npos);
    EXPECT_NE(missing.find("no script loader has 'nowhere'"), std::string::npos);

    // A Lua file on the search path is not loaded: there is no file searcher.
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("luabind-require-" + std::to_string(::getpid()));
    // The process id keeps test processes running at the same time out of each other's directory.
    std::filesystem::create_directories(dir);
    // The temporary stream is destroyed at the end of this statement, so the file is written and
    // closed before require runs.
    std::ofstream(dir / "onDisk.lua") << "return 'loaded from disk'";
    env.Globals().Set("dir", dir.string());
    std::string onDisk = ErrorOf(env, "package.path = dir .. '/?.lua'; require 'onDisk'");
    std::filesystem::remove_all(dir);
    EXPECT_NE(onDisk.find("module 'onDisk' not found"), std::string::npos);
}

TEST(LuaEnvironment, LoaderFailuresPropagate) {
    LuaEnvironment env;
    // Covers three outcomes: source that does not compile, a C++ exception, and a name the loader
    // does not know.
    env.AddLoader([](std::string& name) -> std::optional<Bytes> {
        if (name == "broken") return ToBytes("return {");
        if (name == "throws") throw std::runtime_error("bundle is damaged");
        return std::nullopt;
    });
    std::string syntax = ErrorOf(env, "require 'broken'");
    EXPECT_NE(syntax.find("error loading module 'broken'"), std::string::npos);
    // ErrorOf catches LuaError alone, so the runtime_error must have crossed Lua and come out as a
    // LuaError that still carries its text.
    std::string thrown = ErrorOf(env, "require 'throws'");
    EXPECT_NE(thrown.find("bundle is damaged"), std::string::npos);
}

TEST(LuaEnvironment, DisposeIsIdempotentAndRefusedWhileRunning) {
    LuaEnvironment env;
    // A C++ function that disposes the environment, reached from Lua.
    struct Host {
        LuaEnvironment* env;
    };
    // A lambda can become a lua_CFunction only if it captures nothing; a static object can be
    // reached without a capture.
    static Host host;
    host.env = &env;
    lua_State* L = env.State();
    // The exception is caught inside the C function and handed back as a string, so it never
    // unwinds through Lua's own frames.
    lua_pushcfunction(L, [](lua_State* L) -> int {
        try {
            host.env->Dispose();
        } catch (const std::exception& e) {
            lua_pushstring(L, e.what());
            return 1;
        }
        lua_pushstring(L, "disposed");
        return 1;
    });
    lua_setglobal(L, "tryDispose");
    // DoString is still on the call stack while tryDispose runs, so closing the VM now would take
    // it away from under the running chunk.
    EXPECT_EQ(env.DoString("return tryDispose()")[0].AsString(), luabind::kDisposeWhileRunning);
    EXPECT_FALSE(env.IsDisposed());
    EXPECT_EQ(env.DoString("return 1 + 1")[0].AsInteger(), 2);

    env.Dispose();
    EXPECT_TRUE(env.IsDisposed());
    // After disposal a second Dispose and a Tick do nothing, while running code throws.
    EXPECT_NO_THROW(env.Dispose());
    EXPECT_NO_THROW(env.Tick());
    try {
        env.DoString("return 1");
        FAIL();
    } catch (const LuaError& e) {
        EXPECT_STREQ(e.what(), luabind::kEnvironmentDisposed);
    }
}

TEST(LuaEnvironment, WarningsGoToTheEngineLog) {
    engine::LogCapture log;
    {
        LuaEnvironment env;
        // Nothing refers to the table, so the full collection runs its finalizer within this
        // chunk. Lua turns an error in a finalizer into a warning, so DoString itself returns
        // normally.
        env.DoString("setmetatable({}, {__gc = function() error('in finalizer') end}); collectgarbage()");
    }
    EXPECT_TRUE(log.Contains(engine::LogType::Warning, "in finalizer"));
}

TEST(LuaEnvironment, TickStepsTheCollectorOnlyWithABudget) {
    LuaEnvironment env;
    EXPECT_EQ(env.TickCollectorStep(), 0u);
    // Lua's own pacing is stopped, so that only a step of the tick can collect.
    env.DoString("collectgarbage('stop'); collected = false; setmetatable({}, {__gc = function() collected = "
                 "true end})");
    // With a budget of 0 and the collector stopped, no number of ticks may run the finalizer.
    for (int i = 0; i < 200; ++i)
        env.Tick();
    EXPECT_FALSE(env.DoString("return collected")[0].AsBool())
        << "the tick leaves collecting to Lua's own pace";

    env.SetTickCollectorStep(64);
    EXPECT_EQ(env.TickCollectorStep(), 64u);
    // Collecting takes as many steps as the heap needs, so the loop ends once the finalizer has
    // run and gives up after 1000 ticks.
    for (int i = 0; i < 1000 && !env.DoString("return collected")[0].AsBool(); ++i)
        env.Tick();
    EXPECT_TRUE(env.DoString("return collected")[0].AsBool()) << "a budget makes the tick step the collector";
}

TEST(LuaEnvironment, LuaCollectsAtItsOwnPaceWithoutTicks) {
    LuaEnvironment env;
    // Garbage made by the scripts alone, far more than the live data: the heap stays near what is live.
    luabind::LuaValues r = env.DoString(R"lua(
        collectgarbage()
        local live = collectgarbage("count")
        local finalized = 0
        local mt = {__gc = function() finalized = finalized + 1 end}
        local peak = 0
        for i = 1, 200000 do
            local garbage = {i, i, i}
            if i % 100 == 0 then setmetatable(garbage, mt) end
            if i % 1000 == 0 then peak = math.max(peak, collectgarbage("count")) end
        end
        return finalized, peak / live)lua");
    // The last garbage may still await its cycle when the loop ends, so the bound stays below
    // 2000.
    EXPECT_GT(r[0].AsInteger(), 1500) << "of 2,000 finalizers, without any tick";
    EXPECT_LT(r[1].AsNumber(), 3.0) << "peak over live heap";
}

} // namespace
