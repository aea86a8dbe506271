// A host program's hooks on every environment: one when it has been made, before anything of the
// host runs in it, and one when its VM is about to close.
#include "luabind/LuaEnvironment.h"

extern "C" {
#include <lua.h>
}

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using luabind::LuaEnvironment;

struct ClearHooks {
    ~ClearHooks() { LuaEnvironment::SetHostHooks({}); }
};

TEST(LuaEnvironmentHostHooks, OpenedRunsBeforeTheHostAndClosingBeforeTheVMCloses) {
    ClearHooks clear;
    std::vector<std::string> seen;
    LuaEnvironment::SetHostHooks({
        [&](LuaEnvironment& env) {
            seen.push_back("opened");
            ASSERT_NE(env.State(), nullptr);
            env.DoString("hostMark = 'set by the host'");
        },
        [&](LuaEnvironment& env) {
            ASSERT_NE(env.State(), nullptr) << "the VM is still open";
            seen.push_back("closing " + env.DoString("return hostMark").front().As<std::string>());
        },
    });
    {
        LuaEnvironment env;
        EXPECT_EQ(seen, (std::vector<std::string>{"opened"}));
        EXPECT_EQ(env.DoString("return hostMark").front().As<std::string>(), "set by the host");
        env.Dispose();
        EXPECT_EQ(seen, (std::vector<std::string>{"opened", "closing set by the host"}));
        env.Dispose(); // idempotent: no second closing
    }
    EXPECT_EQ(seen.size(), 2u);

    // Disposed by its destructor alike.
    { LuaEnvironment env; }
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[3], "closing set by the host");

    // Cleared: no hooks.
    LuaEnvironment::SetHostHooks({});
    { LuaEnvironment env; }
    EXPECT_EQ(seen.size(), 4u);
}

TEST(LuaEnvironmentHostHooks, AnOpenedHookThatThrowsFailsTheEnvironment) {
    ClearHooks clear;
    int closing = 0;
    LuaEnvironment::SetHostHooks({[](LuaEnvironment&) { throw std::runtime_error("host refused"); },
                                  [&](LuaEnvironment&) { ++closing; }});
    EXPECT_THROW(LuaEnvironment env, std::runtime_error);
    EXPECT_EQ(closing, 0) << "an environment that never opened does not close";
}

} // namespace
