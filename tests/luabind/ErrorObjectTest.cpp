// Lua errors crossing C++: error objects that are not strings pass through unchanged, and a string
// error carries one traceback, taken where it first entered C++, however often it crosses.
#include "luabind/LuaEnvironment.h"

#include <gtest/gtest.h>
#include <string>

using luabind::LuaEnvironment;
using luabind::LuaError;
using luabind::LuaValue;

namespace {

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

LuaError ErrorOf(LuaEnvironment& env, const std::string& chunk) {
    try {
        env.DoString(chunk);
    } catch (const LuaError& e) {
        return e;
    }
    ADD_FAILURE() << "no error from " << chunk;
    return LuaError("");
}

TEST(LuaErrorObject, TablesPassThroughCppUnchanged) {
    LuaEnvironment env;
    // Tests.Counter:Apply(f) calls the Lua function f from C++: one crossing each.
    luabind::LuaValues r = env.DoString(R"lua(
        local E = setmetatable({code = 7}, {__tostring = function() return "E7" end})
        local c = Tests.Counter()
        local ok1, e1 = pcall(c.Apply, c, function() error(E) end)
        local ok2, e2 = pcall(function()
            return c:Apply(function() return c:Apply(function() error(E) end) end)
        end)
        local ok3, e3 = pcall(c.Apply, c, function() error(42) end)
        return ok1, e1 == E, ok2, e2 == E, ok3, e3)lua");
    EXPECT_FALSE(r[0].AsBool());
    EXPECT_TRUE(r[1].AsBool()) << "pcall gets the same table";
    EXPECT_FALSE(r[2].AsBool());
    EXPECT_TRUE(r[3].AsBool()) << "through two crossings";
    EXPECT_FALSE(r[4].AsBool());
    EXPECT_EQ(r[5].GetType(), LuaValue::Type::Integer);
    EXPECT_EQ(r[5].AsInteger(), 42);
}

TEST(LuaErrorObject, CppSeesTheObjectAndItsDescription) {
    LuaEnvironment env;
    env.DoString("E = setmetatable({code = 7}, {__tostring = function() return 'E7' end})");
    LuaError e = ErrorOf(env, "local c = Tests.Counter()\nc:Apply(function() error(E) end)");
    ASSERT_NE(e.ErrorObject(), nullptr);
    EXPECT_EQ(*e.ErrorObject(), env.Globals().Get("E"));
    EXPECT_EQ(e.Message(), "E7");
    EXPECT_EQ(Count(e.what(), "stack traceback:"), 1u);

    // Through a handle call, and a table without __tostring.
    luabind::LuaFunctionHandle f = env.DoString("return function() error({code = 8}) end")[0].AsFunction();
    try {
        f.Call();
        FAIL() << "no error";
    } catch (const LuaError& err) {
        ASSERT_NE(err.ErrorObject(), nullptr);
        EXPECT_EQ(err.ErrorObject()->AsTable().Get<int>("code"), 8);
        EXPECT_EQ(err.Message(), "(error object is a table value)");
    }
    // String errors have no object.
    EXPECT_EQ(ErrorOf(env, "error('text')").ErrorObject(), nullptr);
    EXPECT_EQ(lua_gettop(env.State()), 0);
}

TEST(LuaErrorObject, AStringErrorCarriesOneTraceback) {
    LuaEnvironment env;
    LuaError once = ErrorOf(env, R"lua(
        local c = Tests.Counter()
        local function deepest() error("inner failure") end
        c:Apply(function() return c:Apply(function() return c:Apply(deepest) end) end))lua");
    EXPECT_NE(once.Message().find("inner failure"), std::string::npos);
    EXPECT_EQ(Count(once.what(), "stack traceback:"), 1u) << once.what();
    // Taken where it first entered C++: it shows the function that raised it (line 3).
    EXPECT_NE(once.Traceback().find("\"]:3: in "), std::string::npos) << once.Traceback();

    // Recursion through C++ until the C stack runs out.
    LuaError deep = ErrorOf(env, R"lua(
        local c = Tests.Counter()
        local function again() return c:Apply(again) end
        again())lua");
    EXPECT_NE(deep.Message().find("stack overflow"), std::string::npos) << deep.Message();
    EXPECT_EQ(Count(deep.what(), "stack traceback:"), 1u);
    EXPECT_LT(std::string(deep.what()).size(), 8000u);
    EXPECT_EQ(env.DoString("return 1")[0].AsInteger(), 1);
}

} // namespace
