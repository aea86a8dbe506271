// Running out of Lua memory: with a memory limit set, a failed allocation is an ordinary Lua error
// that pcall catches and that calls from C++ report, and the environment goes on working.
#include "luabind/LuaEnvironment.h"

#include <gtest/gtest.h>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define TOLVIK_LEAK_CHECK 1
#endif

using luabind::LuaEnvironment;
using luabind::LuaError;
using luabind::LuaFunctionHandle;

namespace {

constexpr size_t kMiB = 1024 * 1024;

// A limit a few MiB above what the environment holds now.
void LimitToCurrentPlus(LuaEnvironment& env, size_t headroom) {
    env.DoString("collectgarbage()");
    auto used = static_cast<size_t>(env.DoString("return collectgarbage('count') * 1024")[0].AsNumber());
    env.SetMemoryLimit(used + headroom);
}

std::string MessageOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const LuaError& e) {
        return e.Message();
    }
    return "(no error)";
}

TEST(LuaMemory, UnlimitedByDefault) {
    LuaEnvironment env;
    EXPECT_EQ(env.MemoryLimit(), 0u);
    EXPECT_EQ(env.DoString("return #string.rep('x', 32 * 1024 * 1024)")[0].AsInteger(), 32 << 20);
}

TEST(LuaMemory, ScriptsCatchTheFailure) {
    LuaEnvironment env;
    // Compressed while there is room: 16 MiB of one letter inflate from a few KiB.
    env.DoString("packed = require('zlib').deflate()(string.rep('a', 16 * 1024 * 1024), 'finish')");
    LimitToCurrentPlus(env, 4 * kMiB);
    const char* chunks[] = {
        "return pcall(string.rep, 'x', 600 * 1024 * 1024)",
        "return pcall(function() local t = {} for i = 1, 1e8 do t[i] = i end end)",
        // zlib itself runs with memory errors off (see below): the Lua code after it fails.
        "return pcall(function() local s = require('zlib').inflate()(packed) return s .. s end)",
        "return pcall(function() local s = '' for i = 1, 64 do s = s .. string.rep('y', 1024 * 1024) end "
        "end)",
    };
    for (const char* chunk : chunks) {
        SCOPED_TRACE(chunk);
        luabind::LuaValues r = env.DoString(chunk);
        ASSERT_EQ(r.size(), 2u);
        EXPECT_FALSE(r[0].AsBool());
        EXPECT_EQ(r[1].ToString(), "not enough memory");
    }
    EXPECT_EQ(env.DoString("return 6 * 7")[0].AsInteger(), 42);
}

TEST(LuaMemory, CallsFromCppReportTheFailure) {
    LuaEnvironment env;
    LuaFunctionHandle rep = env.DoString("return function(n) return string.rep('x', n) end")[0].AsFunction();
    luabind::LuaTableHandle t = env.NewTable();
    LimitToCurrentPlus(env, 8 * kMiB);

    EXPECT_EQ(MessageOf([&] { env.DoString("return string.rep('x', 600 * 1024 * 1024)"); }),
              "not enough memory");
    EXPECT_EQ(MessageOf([&] { rep.Call(600 * kMiB); }), "not enough memory");
    EXPECT_EQ(MessageOf([&] { t.Set("big", rep.Call<std::string>(600 * kMiB)); }), "not enough memory");
    // Through a bound C++ function that calls back into Lua.
    EXPECT_EQ(MessageOf([&] {
                  env.DoString("Tests.Counter():Apply(function() return #string.rep('x', 6e8) end)");
              }),
              "not enough memory");
    EXPECT_EQ(env.DoString("return pcall(Tests.Counter().Apply, Tests.Counter(), function() "
                           "return #string.rep('x', 6e8) end)")[1]
                  .ToString(),
              "not enough memory");
    EXPECT_EQ(lua_gettop(env.State()), 1) << "only the resting message handler";

    // Still usable, and the limit can be lifted again.
    EXPECT_EQ(rep.Call<std::string>(3), "xxx");
    EXPECT_EQ(env.DoString("return #string.rep('x', 1024 * 1024)")[0].AsInteger(), 1 << 20);
    env.SetMemoryLimit(0);
    EXPECT_EQ(rep.Call<std::string>(32 * kMiB).size(), 32 * kMiB);
}

// Debian's native modules allocate buffers of their own (cjson's string buffers, the resolver's
// address lists) and free them on their normal return paths only. Under a memory limit they run
// with memory errors off, as the layer's own glue does, so a Lua allocation inside them cannot
// jump past their clean-up; they may take the heap past the limit, and the next Lua code fails.
TEST(LuaMemory, NativeModulesUnderALimitLeakNothing) {
#ifndef TOLVIK_LEAK_CHECK
    GTEST_SKIP() << "needs LeakSanitizer (the sanitizer build)";
#else
    LuaEnvironment env;
    env.DoString(R"lua(
        cjson = require("cjson")
        dns = require("socket").dns
        zlib = require("zlib")
        local parts = {}
        for i = 1, 20000 do parts[i] = '{"a":[1,2,3],"b":"some text here"}' end
        bigText = "[" .. table.concat(parts, ",") .. "]"
        bigTable = cjson.decode(bigText)
        packed = zlib.deflate()(string.rep("z", 4 * 1024 * 1024), "finish")
        function Run()
            cjson.encode_keep_buffer(false)
            for i = 1, 20 do
                pcall(cjson.decode, bigText)
                pcall(cjson.encode, bigTable)
                pcall(cjson.new().decode, bigText)
                pcall(dns.getaddrinfo, "localhost")
                pcall(function() return zlib.inflate()(packed) end)
            end
        end)lua");
    LimitToCurrentPlus(env, 64 * 1024);
    env.DoString("pcall(Run)");
    env.SetMemoryLimit(0);
    env.DoString("collectgarbage()");
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "the native modules leaked (see the report above)";
    // And they work under the limit.
    LimitToCurrentPlus(env, 8 * kMiB);
    EXPECT_EQ(env.DoString("return cjson.decode('[1,2,3]')[3]")[0].AsInteger(), 3);
#endif
}

} // namespace
