// Table and function handles: indexing through metatables, calls, comparison, and lifetimes that
// cross the environment's disposal and other threads.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "luabind/LuaEnvironment.h"
#include "luabind/detail/State.h"

using luabind::LuaEnvironment;
using luabind::LuaError;
using luabind::LuaFunctionHandle;
using luabind::LuaTableHandle;
using luabind::LuaValue;
using luabind::LuaValues;

namespace {

// Holds Lua tables and functions from C++ and checks what their handles do while the environment
// lives, after it is closed and on another thread. First runs a chunk and converts its first
// result, and OnOtherThread hands work to a worker and waits up to the time set here. A handle's
// reference keeps its Lua value from being collected. Dropped on another thread, the reference
// waits in the environment's queue until Tick drains it, and Dispose empties that queue along with
// the VM. Several tests also read lua_gettop, where 1 means only the resting message handler is
// left.
constexpr auto kJoinTimeout = std::chrono::seconds(10);

// at(0) throws when the chunk returned nothing, so a chunk without a result fails the test instead
// of reading past the end. Results after the first are ignored.
template <class T>
T First(LuaEnvironment& env, const std::string& chunk) {
    return env.DoString(chunk).at(0).As<T>();
}

// Runs fn on another thread and waits for it, bounded.
template <class F>
void OnOtherThread(F fn) {
    // The packaged task stores an exception thrown by fn in its future instead of letting it end
    // the worker thread, and it accepts callables that can only be moved.
    std::packaged_task<void()> task(std::move(fn));
    // The future has to be taken before the task is moved into the thread.
    std::future<void> done = task.get_future();
    std::thread worker(std::move(task));
    ASSERT_EQ(done.wait_for(kJoinTimeout), std::future_status::ready) << "worker did not finish";
    worker.join();
    // Rethrows on the calling thread whatever fn threw.
    done.get();
}

TEST(LuaTableHandle, GetAndSetHonourMetatables) {
    LuaEnvironment env;
    // The table has one key of its own, so "own" is read directly, while "other" falls through to
    // __index. Setting the absent "name" goes to __newindex, which stores it in the global written
    // and not in the table.
    auto t = First<LuaTableHandle>(env, R"(
        written = {}
        return setmetatable({ own = 1 }, {
            __index = function(_, k) return 'default ' .. k end,
            __newindex = function(t, k, v) written[k] = v end })
    )");
    EXPECT_EQ(t.Get<int>("own"), 1);
    EXPECT_EQ(t.Get<std::string>("other"), "default other");
    t.Set("name", "value");
    EXPECT_EQ(First<std::string>(env, "return written.name"), "value");
    EXPECT_TRUE(t.Get("own") == LuaValue(1));

    LuaTableHandle plain = env.NewTable();
    plain.Set(1, 10);
    plain.Set("list", std::vector<int>{1, 2, 3});
    EXPECT_TRUE(plain.Get(2).IsNil());
    // The vector was stored as a Lua list and is converted back on reading.
    EXPECT_EQ(plain.Get<std::vector<int>>("list"), (std::vector<int>{1, 2, 3}));
    // An absent key reads as nil: an optional takes that as nullopt, while a plain int has no
    // value for it and throws.
    EXPECT_EQ(plain.Get<std::optional<int>>("absent"), std::nullopt);
    EXPECT_THROW(plain.Get<int>("absent"), luabind::ConversionError);
    EXPECT_EQ(lua_gettop(env.State()), 1) << "only the resting message handler";
}

TEST(LuaTableHandle, ErrorsInMetamethodsThrowWithTraceback) {
    LuaEnvironment env;
    // The error comes from a plain read, not a call, so Get has to run the lookup under the
    // message handler to obtain a traceback.
    auto t = First<LuaTableHandle>(
        env, "return setmetatable({}, { __index = function() error('no such key') end })");
    try {
        t.Get("x");
        FAIL();
    } catch (const LuaError& e) {
        EXPECT_NE(e.Message().find("no such key"), std::string::npos);
        EXPECT_NE(e.Traceback().find("stack traceback:"), std::string::npos);
    }
    EXPECT_EQ(lua_gettop(env.State()), 1) << "only the resting message handler";
}

TEST(LuaTableHandle, PairsListsTheOwnEntries) {
    LuaEnvironment env;
    auto t = First<LuaTableHandle>(
        env, "return setmetatable({ 'a', 'b', k = true }, { __index = { hidden = 1 } })");
    auto pairs = t.Pairs();
    // Keys 1, 2 and "k" make three; "hidden" can be reached only through __index and is not
    // listed.
    ASSERT_EQ(pairs.size(), 3u);
    int ints = 0;
    for (auto& [k, v] : pairs)
        if (k.GetType() == LuaValue::Type::Integer) ++ints;
    EXPECT_EQ(ints, 2);
}

TEST(LuaFunctionHandle, CallsReturnEveryValueOrOneConverted) {
    LuaEnvironment env;
    auto f = First<LuaFunctionHandle>(env, "return function(a, b) return a + b, a * b, 'x' end");
    // With 3 and 4 the results are 3 + 4 = 7, 3 * 4 = 12 and 'x', in the order Lua returned them.
    LuaValues all = f.Call(3, 4);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].AsInteger(), 7);
    EXPECT_EQ(all[1].AsInteger(), 12);
    EXPECT_EQ(all[2].AsString(), "x");
    // Asking for one type converts the first result, 1.5 + 2.0 = 3.5, and drops the others; void
    // drops them all.
    EXPECT_DOUBLE_EQ(f.Call<double>(1.5, 2.0), 3.5);
    EXPECT_NO_THROW(f.Call<void>(1, 2));

    auto nothing = First<LuaFunctionHandle>(env, "return function() end");
    EXPECT_TRUE(nothing.Call().empty());
    // A call without results counts as nil when a single value is asked for, so the optional is
    // empty.
    EXPECT_EQ(nothing.Call<std::optional<int>>(), std::nullopt);

    // x is nil, so x.field raises before msg is ever joined on.
    auto fails =
        First<LuaFunctionHandle>(env, "return function(msg) local x = nil; return x.field .. msg end");
    try {
        fails.Call("!");
        FAIL();
    } catch (const LuaError& e) {
        EXPECT_NE(e.Message().find("attempt to index a nil value"), std::string::npos);
        EXPECT_NE(e.Traceback().find("stack traceback:"), std::string::npos);
    }
    EXPECT_EQ(lua_gettop(env.State()), 1) << "only the resting message handler";
}

TEST(LuaFunctionHandle, FailedCallsLeaveTheStackAsItWas) {
    LuaEnvironment env;
    LuaEnvironment other;
    // Handles of a second environment refer to another VM, so passing them to a function of env
    // must fail. That failure comes while arguments are being prepared, before the Lua function
    // runs.
    LuaTableHandle foreign = other.NewTable();
    auto foreignFunction = First<LuaFunctionHandle>(other, "return function() end");
    auto echo = First<LuaFunctionHandle>(env, "return function(...) return ... end");
    auto raise = First<LuaFunctionHandle>(env, "return function() error('raised') end");
    lua_State* L = env.State();
    struct Case {
        const char* what;
        std::function<void()> call;
    };
    // The cases fail at different stages: inside the Lua function, while converting its result,
    // and while converting an argument. At each stage a different number of values may be on the
    // stack.
    for (const Case& c : std::vector<Case>{
             {"error in Lua", [&] { raise.Call<int>(); }},
             {"error in Lua, all results", [&] { raise.Call(); }},
             {"error in Lua, no result", [&] { raise.Call<void>(1); }},
             {"result of the wrong type", [&] { echo.Call<int>("x"); }},
             {"argument from another environment", [&] { echo.Call<int>(1, LuaValue(foreign)); }},
             {"table handle from another environment", [&] { echo.Call<int>(1, foreign); }},
             {"function handle from another environment", [&] { echo.Call<void>(foreignFunction); }},
             {"list with an argument from another environment",
              [&] {
                  // The foreign handle stands behind a valid element, so the failure can come when
                  // part of the list is already on the stack.
                  echo.Call<void>(std::vector<LuaValue>{LuaValue(1), LuaValue(foreign)});
              }},
         }) {
        // At rest (the resting handler alone), and as if called from inside a C function.
        EXPECT_ANY_THROW(c.call()) << c.what;
        EXPECT_EQ(lua_gettop(L), 1) << c.what;
        // Puts a value above the handler, as a C function calling through a handle would have.
        // Cleaning up by resetting the stack to 1 would pass the check above but lose this slot.
        lua_pushliteral(L, "caller's slot");
        EXPECT_ANY_THROW(c.call()) << c.what;
        EXPECT_EQ(lua_gettop(L), 2) << c.what;
        EXPECT_STREQ(lua_tostring(L, 2), "caller's slot");
        // Drops the extra slot so that the next case starts at rest again.
        lua_settop(L, 1);
    }
    EXPECT_EQ(echo.Call<int>(7), 7);
    EXPECT_EQ(lua_gettop(L), 1);
    // Successful calls must keep the caller's slot too, with one result and with several.
    lua_pushliteral(L, "caller's slot");
    EXPECT_EQ(echo.Call<int>(7), 7);
    EXPECT_EQ(echo.Call(1, 2, 3).size(), 3u);
    EXPECT_EQ(lua_gettop(L), 2);
    lua_settop(L, 1);
}

TEST(LuaFunctionHandle, LuaFunctionsServeAsCallbacks) {
    LuaEnvironment env;
    // The std::function wraps the Lua function, so cb(21) runs it and gives 21 * 2 = 42.
    auto cb = First<std::function<int(int)>>(env, "return function(x) return x * 2 end");
    EXPECT_EQ(cb(21), 42);
    // nil becomes an empty std::function, which tests false, instead of a conversion error.
    auto none = First<std::function<void()>>(env, "return nil");
    EXPECT_FALSE(none);
}

TEST(LuaHandles, CompareByTheReferencedValue) {
    LuaEnvironment env;
    env.DoString("t = {}; f = function() end");
    // a and b are separate handles obtained by different routes, and equality looks at the table
    // they refer to, not at the handle.
    LuaTableHandle a = First<LuaTableHandle>(env, "return t");
    LuaTableHandle b = env.Globals().Get<LuaTableHandle>("t");
    LuaTableHandle other = env.NewTable();
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == other);
    // Two handles that refer to nothing are equal to each other, but not to one that refers to a
    // table.
    EXPECT_TRUE(LuaTableHandle() == LuaTableHandle());
    EXPECT_FALSE(a == LuaTableHandle());
    EXPECT_TRUE(First<LuaFunctionHandle>(env, "return f") == env.Globals().Get<LuaFunctionHandle>("f"));
    EXPECT_TRUE(LuaValue(1) == LuaValue(1.0)); // Lua's raw equality
    // Raw equality compares 1 and 1.0 as numbers but never turns a string into a number.
    EXPECT_FALSE(LuaValue("1") == LuaValue(1));
}

TEST(LuaHandles, OutliveTheEnvironment) {
    // Declared outside the block so that the handles are still there when the environment has been
    // destroyed.
    std::optional<LuaTableHandle> table;
    std::optional<LuaFunctionHandle> function;
    std::optional<LuaValue> value;
    {
        LuaEnvironment env;
        table = env.NewTable();
        function = First<LuaFunctionHandle>(env, "return function() return 1 end");
        // A coroutine is neither table nor function, so this covers a LuaValue that holds a
        // reference of another kind.
        value = env.DoString("return coroutine.create(function() end)")[0];
        env.Dispose();
        EXPECT_NO_THROW(table->Dispose()); // releasing after disposal is a no-op
    }
    for (auto use : std::vector<std::function<void()>>{
             [&] { table->Get("x"); }, [&] { table->Set("x", 1); }, [&] { function->Call(); },
             [&] { value->As<LuaTableHandle>(); }, [&] { (void)table->Pairs(); }}) {
        try {
            use();
            FAIL() << "no error";
        } catch (const LuaError& e) {
            // Either message will do: the table handle was disposed explicitly, while the function
            // handle was still set when its environment closed.
            EXPECT_TRUE(std::string(e.what()) == luabind::kEnvironmentDisposed ||
                        std::string(e.what()) == luabind::kHandleNotSet)
                << e.what();
        }
    }
    function.reset(); // released after the environment is gone: nothing to do
    value.reset();
}

TEST(LuaHandles, DestroyingTheEnvironmentWithoutDisposeAlsoInvalidates) {
    std::optional<LuaFunctionHandle> f;
    {
        // Only the destructor runs here, and it must invalidate the handle just as an explicit
        // Dispose does.
        LuaEnvironment env;
        f = First<LuaFunctionHandle>(env, "return print");
    }
    EXPECT_THROW(f->Call(), LuaError);
}

TEST(LuaHandles, ReleaseOnAnotherThreadIsQueuedUntilTick) {
    LuaEnvironment env;
    env.DoString("collected = false");
    // The finalizer sets a global, which makes visible when the table is really collected. The
    // unique_ptr lets sole ownership of the handle move to the worker.
    auto handle = std::make_unique<LuaTableHandle>(
        First<LuaTableHandle>(env, "return setmetatable({}, { __gc = function() collected = true end })"));
    // The explicit reset releases the handle inside the task, so the release is complete before
    // the wait in OnOtherThread ends.
    OnOtherThread([h = std::move(handle)]() mutable { h.reset(); });

    env.DoString("collectgarbage(); collectgarbage()");
    EXPECT_FALSE(First<bool>(env, "return collected")) << "the queued reference still holds the table";
    // Tick runs on the environment's thread and drops the queued reference; only then can the next
    // collection finalize the table.
    env.Tick();
    env.DoString("collectgarbage(); collectgarbage()");
    EXPECT_TRUE(First<bool>(env, "return collected"));
}

// The references queued for the main thread's next Tick.
size_t Queued(LuaEnvironment& env) {
    // Reads the environment's internal state. The lock is needed because releases on other threads
    // add to the same list.
    luabind::detail::EnvState& s = luabind::detail::EnvState::For(env);
    std::lock_guard lock(s.releaseMutex);
    return s.pendingReleases.size();
}

TEST(LuaHandles, ReleaseOnAnotherThreadAfterDisposeIsANoOp) {
    // Held by pointer so that the test can choose when the environment is destroyed, after both
    // releases.
    auto env = std::make_unique<LuaEnvironment>();
    auto before =
        std::make_unique<LuaFunctionHandle>(First<LuaFunctionHandle>(*env, "return function() end"));
    auto after = std::make_unique<LuaFunctionHandle>(First<LuaFunctionHandle>(*env, "return function() end"));
    // The first handle is released while the VM is open, so its reference is queued; the second
    // follows after Dispose, when there is no VM left to release it in.
    OnOtherThread([h = std::move(before)]() mutable { h.reset(); });
    EXPECT_EQ(Queued(*env), 1u) << "queued while the environment lives";
    env->Dispose();
    EXPECT_EQ(Queued(*env), 0u) << "the queue goes with the VM";
    OnOtherThread([h = std::move(after)]() mutable { h.reset(); });
    EXPECT_EQ(Queued(*env), 0u) << "nothing is queued for a closed VM";
    env->Tick(); // nothing to drain, nothing touched
    env.reset();
}

TEST(LuaHandles, UseFromAnotherThreadIsRefused) {
    LuaEnvironment env;
    LuaTableHandle t = env.NewTable();
    auto f = First<LuaFunctionHandle>(env, "return function() return 1 end");
    // Written by the worker and read only after OnOtherThread has joined it, so no lock is needed.
    std::string error, callError;
    // Both uses catch their exception on the worker. An exception from the first that got out
    // would end the task before the function handle is tried.
    OnOtherThread([&] {
        try {
            t.Get("x");
        } catch (const std::logic_error& e) {
            error = e.what();
        }
        try {
            f.Call<int>();
        } catch (const std::logic_error& e) {
            callError = e.what();
        }
    });
    // The refusal is a std::logic_error, raised for the table read and the function call alike,
    // with the same text.
    EXPECT_EQ(error, luabind::kWrongThread);
    EXPECT_EQ(callError, luabind::kWrongThread);
}

TEST(LuaHandles, DisposeReleasesForEveryCopy) {
    LuaEnvironment env;
    LuaTableHandle a = env.NewTable();
    // The copy shares a's reference instead of taking its own, so disposing a leaves b null as
    // well.
    LuaTableHandle b = a;
    a.Dispose();
    EXPECT_TRUE(b.IsNull());
    try {
        b.Get("x");
        FAIL();
    } catch (const LuaError& e) {
        EXPECT_STREQ(e.what(), luabind::kHandleNotSet);
    }
    // Disposing again must not release the same reference twice.
    EXPECT_NO_THROW(a.Dispose());
}

} // namespace
