// Running out of Lua memory: with a memory limit set, a failed allocation is an ordinary Lua error
// that pcall catches and that calls from C++ report, and the environment goes on working.
#include "luabind/LuaEnvironment.h"

#include <gtest/gtest.h>
#include <string>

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
        "return pcall(function() return require('zlib').inflate()(packed) end)",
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
    EXPECT_EQ(lua_gettop(env.State()), 0);

    // Still usable, and the limit can be lifted again.
    EXPECT_EQ(rep.Call<std::string>(3), "xxx");
    EXPECT_EQ(env.DoString("return #string.rep('x', 1024 * 1024)")[0].AsInteger(), 1 << 20);
    env.SetMemoryLimit(0);
    EXPECT_EQ(rep.Call<std::string>(32 * kMiB).size(), 32 * kMiB);
}

} // namespace
