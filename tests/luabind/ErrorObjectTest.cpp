// Lua errors crossing C++: every error value passes through bound functions unchanged (Lua's pcall
// gets what the script raised), and C++ sees one traceback, taken where the error was raised,
// however often it crosses.
#include "luabind/LuaEnvironment.h"

#include <gtest/gtest.h>
#include <string>

using luabind::LuaEnvironment;
using luabind::LuaError;
using luabind::LuaValue;

namespace {

// Raises table, number, nil and string errors in Lua and follows them out through C++, with
// Tests.Counter's Apply putting a C++ call between the raise and the catch. The catch is either
// Lua's pcall, which must receive the raised value itself, or ErrorOf, which hands back the
// LuaError so that its message, object and traceback can be checked. Nested Apply calls make an
// error cross several times, and Count then tells how many traceback headers the text holds. Some
// tests raise twice in one environment, where a traceback kept from the first raise would show up
// in the second.
size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Returns the whole error, not just its text, so that the object and traceback can be read.
LuaError ErrorOf(LuaEnvironment& env, const std::string& chunk) {
    try {
        env.DoString(chunk);
    } catch (const LuaError& e) {
        return e;
    }
    // ADD_FAILURE records the failure without returning, which FAIL cannot do in a function with a
    // result. The caller then goes on with a stand-alone error that has no Lua value behind it.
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
    // The 42 must stay an integer; turned into text on the way, it would arrive as a string.
    EXPECT_EQ(r[5].GetType(), LuaValue::Type::Integer);
    EXPECT_EQ(r[5].AsInteger(), 42);
}

TEST(LuaErrorObject, CppSeesTheObjectAndItsDescription) {
    LuaEnvironment env;
    // E is a global so that C++ can fetch the same table later and compare it with the error's
    // object.
    env.DoString("E = setmetatable({code = 7}, {__tostring = function() return 'E7' end})");
    LuaError e = ErrorOf(env, "local c = Tests.Counter()\nc:Apply(function() error(E) end)");
    // The next line dereferences the pointer, so the test must stop here if it is null.
    ASSERT_NE(e.ErrorObject(), nullptr);
    EXPECT_EQ(*e.ErrorObject(), env.Globals().Get("E"));
    EXPECT_EQ(e.Message(), "E7");
    // The error passes through Apply and then DoString, and only one of the two may add a
    // traceback.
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
    EXPECT_EQ(lua_gettop(env.State()), 1) << "only the resting message handler";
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
    // One traceback per crossing would make the text grow with the depth of the recursion; the
    // bound would catch that.
    EXPECT_LT(std::string(deep.what()).size(), 8000u);
    EXPECT_EQ(env.DoString("return 1")[0].AsInteger(), 1);
}

TEST(LuaErrorObject, ARaisedAgainObjectGetsTheTracebackOfItsNewRaise) {
    LuaEnvironment env;
    // The first raise crosses C++ but is handled by pcall, so whatever was noted about E then is
    // out of date at the second raise.
    env.DoString(R"lua(
        E = setmetatable({}, {__tostring = function() return "E" end})
        local c = Tests.Counter()
        function firstRaise() error(E) end
        assert(not pcall(c.Apply, c, firstRaise)))lua");
    // This raise goes straight to DoString without Apply, so nothing on the way replaces an old
    // traceback by chance.
    LuaError again = ErrorOf(env, "function secondRaise() error(E) end\nsecondRaise()");
    EXPECT_NE(again.Traceback().find("secondRaise"), std::string::npos) << again.Traceback();
    EXPECT_EQ(again.Traceback().find("firstRaise"), std::string::npos) << again.Traceback();

    // The same for a string, and through a bound function again.
    env.DoString("local c = Tests.Counter()\nfunction firstText() error('same', 0) end\n"
                 "assert(not pcall(c.Apply, c, firstText))");
    LuaError text = ErrorOf(env, "local c = Tests.Counter()\nfunction secondText() error('same', 0) end\n"
                                 "c:Apply(secondText)");
    EXPECT_EQ(text.Message(), "same");
    EXPECT_NE(text.Traceback().find("secondText"), std::string::npos) << text.Traceback();
    EXPECT_EQ(text.Traceback().find("firstText"), std::string::npos) << text.Traceback();
}

TEST(LuaErrorObject, AnErrorObjectHandledInLuaIsNotKeptAlive) {
    LuaEnvironment env;
    // The keys of seen are weak, so the entry does not keep E alive. Once the do block ends,
    // next(seen) gives nil only if no reference to E remains, including one held for the sake of
    // its traceback.
    luabind::LuaValues r = env.DoString(R"lua(
        local seen = setmetatable({}, {__mode = "k"})
        local c = Tests.Counter()
        do
            local E = {}
            seen[E] = true
            assert(not pcall(c.Apply, c, function() error(E) end))
        end
        collectgarbage()
        collectgarbage()
        return next(seen) == nil)lua");
    EXPECT_TRUE(r[0].AsBool()) << "the error object outlived its handling";
}

TEST(LuaErrorObject, ANilErrorCarriesATraceback) {
    LuaEnvironment env;
    // The first chunk raises straight into DoString, the second through Apply.
    for (const char* chunk : {"function raisesNil() error(nil) end\nraisesNil()",
                              "function raisesNil() error(nil) end\nTests.Counter():Apply(raisesNil)"}) {
        SCOPED_TRACE(chunk);
        LuaError e = ErrorOf(env, chunk);
        // A nil error still has an object, a LuaValue holding nil, which sets it apart from a
        // string error with its null pointer.
        ASSERT_NE(e.ErrorObject(), nullptr);
        EXPECT_TRUE(e.ErrorObject()->IsNil());
        EXPECT_EQ(e.Message(), "(error object is a nil value)");
        EXPECT_NE(e.Traceback().find("raisesNil"), std::string::npos) << e.what();
    }
}

TEST(LuaErrorObject, AMessageQuotingATracebackGetsItsOwn) {
    LuaEnvironment env;
    // The message contains a traceback header of its own, so the text alone cannot tell whether a
    // traceback has been added yet.
    const std::string quoted = "retry failed: old\nstack traceback:\n\t[C]: in ?";
    env.Globals().Set("quoted", quoted);
    for (const char* chunk : {"function quotes() error(quoted, 0) end\nquotes()",
                              "function quotes() error(quoted, 0) end\nTests.Counter():Apply(quotes)"}) {
        SCOPED_TRACE(chunk);
        LuaError e = ErrorOf(env, chunk);
        // The message must come back whole, not cut at the first header.
        EXPECT_EQ(e.Message(), quoted);
        EXPECT_NE(e.Traceback().find("quotes"), std::string::npos) << e.what();
        // One header belongs to the quoted message and one to the traceback of this raise.
        EXPECT_EQ(Count(e.what(), "stack traceback:"), 2u) << e.what();
    }
}

TEST(LuaErrorObject, LuasPcallGetsTheStringAsItWasRaised) {
    LuaEnvironment env;
    // Compares a raise that never enters C++ with one and two crossings; level 0 leaves the text
    // bare, so anything added on the way would break the equality.
    luabind::LuaValues r = env.DoString(R"lua(
        local c = Tests.Counter()
        local _, plain = pcall(function() error('timeout', 0) end)
        local _, once = pcall(c.Apply, c, function() error('timeout', 0) end)
        local _, twice = pcall(function()
            return c:Apply(function() return c:Apply(function() error('timeout', 0) end) end)
        end)
        local _, placed = pcall(c.Apply, c, function() error('where') end)
        return plain, once, twice, placed)lua");
    EXPECT_EQ(r[0].AsString(), "timeout");
    EXPECT_EQ(r[1].AsString(), "timeout");
    EXPECT_EQ(r[2].AsString(), "timeout");
    EXPECT_EQ(r[3].AsString(), "[string \"chunk\"]:8: where");
}

} // namespace
