// Internal: the state an environment shares with its handles, registry references, and the
// protected-call helpers every call into Lua goes through.
//
// Error discipline of the whole layer:
//   - C++ calls into Lua only through PCall (lua_pcall with the traceback handler) or through API
//     functions that cannot raise (raw access, pushes). Anything that may run a metamethod runs as
//     a small C function under PCall.
//   - Lua enters C++ only through trampolines (Invoke.h): the C++ work runs in a noexcept function
//     that catches every exception and leaves the message on the stack; the trampoline raises it
//     with lua_error after that function has returned, so the longjmp crosses no frame with a live
//     destructor.
//   - Memory errors follow the same rule. The allocator fails (and Lua raises its "not enough
//     memory" error) only while raiseMemoryErrors is set: inside a protected call (PCall) or a
//     lua_load, and not inside a trampoline's C++ work (MemoryErrorScope turns it off there) nor
//     inside the functions of Debian's native modules (Modules.cpp). In
//     the layer's own C++ work outside those, that is, pushing arguments, taking references,
//     converting results and a bound function's body, the memory limit is not applied, and only a
//     failure of the system allocator itself ends the process ("luabind: out of memory in the Lua
//     heap").
#pragma once

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "luabind/LuaError.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace engine {
class TypeInfo;
}

namespace luabind {

class LuaEnvironment;
struct ClassInfo;

namespace detail {

// One per thread; its address tells the threads apart more cheaply than std::thread::id.
inline thread_local char tThreadMarker;

struct EnvState : std::enable_shared_from_this<EnvState> {
    lua_State* L = nullptr;           // null once disposed
    std::atomic<bool> alive{false};   // false from the start of Dispose on
    const char* mainThread = nullptr; // &tThreadMarker of the thread that made the environment
    int callDepth = 0;                // protected calls in progress (PCall)
    bool raiseMemoryErrors = false;   // an allocation may fail now (see the error discipline)
    size_t memoryLimit = 0;           // bytes the Lua heap may hold; 0 is no limit
    size_t memoryUsed = 0;            // bytes the Lua heap holds
    int tickStepKiB = 0;              // collector work per Tick; 0 is none

    std::mutex releaseMutex; // guards pendingReleases and, for other threads, alive
    std::vector<int> pendingReleases;

    // Registry references of the layer's own tables.
    int objectCacheRef = LUA_NOREF; // instance id -> userdata, weak values
    int sharedCacheRef = LUA_NOREF; // object address -> userdata, weak values
    int classTablesRef = LUA_NOREF; // class table -> light userdata ClassInfo*
    // A bound function raising a LuaError into Lua again: {value, traceback, message}, weak values,
    // for the message handler the raise reaches (see MessageHandler). Valid while reraisePending.
    int reraiseRef = LUA_NOREF;
    bool reraisePending = false;

    // Per registered class (by ClassInfo::index): its instance metatable and class table, or
    // LUA_NOREF while not installed.
    std::vector<int> metatableRefs;
    std::vector<int> classTableRefs;
    std::vector<const void*> metatablePtrs;
    std::unordered_map<const void*, const ClassInfo*> classByMetatable;
    std::unordered_map<const engine::TypeInfo*, const ClassInfo*> engineClassCache;

    LuaEnvironment* owner = nullptr;
    bool disposing = false;
    bool warnOn = true;
    std::string warnPending;

    static EnvState* Of(lua_State* L) { return *static_cast<EnvState**>(lua_getextraspace(L)); }
    static EnvState& For(const LuaEnvironment& env);
    bool OnMainThread() const { return &tThreadMarker == mainThread; }

    // Releases a registry reference: at once on the main thread, queued from other threads, a
    // no-op once the environment is disposed.
    void Release(int ref) noexcept;
    // Releases the queued references (main thread).
    void DrainReleases() noexcept;
};

// One registry reference, shared by the copies of a handle. Its destructor releases it.
struct LuaRef {
    std::shared_ptr<EnvState> env;
    int ref = LUA_NOREF;

    LuaRef(std::shared_ptr<EnvState> e, int r) : env(std::move(e)), ref(r) {}
    LuaRef(const LuaRef&) = delete;
    LuaRef& operator=(const LuaRef&) = delete;
    ~LuaRef() { Drop(); }
    void Drop() noexcept {
        if (ref == LUA_NOREF || ref == LUA_REFNIL) return;
        int r = ref;
        ref = LUA_NOREF;
        env->Release(r);
    }
};

// Takes a reference to the value at idx (left in place). [-0, +0]
std::shared_ptr<LuaRef> MakeRef(lua_State* L, int idx);

// Checks that ref can be used now (set, environment alive, main thread) and returns the
// environment's main lua_State; throws LuaError/logic_error with the fixed texts otherwise.
[[noreturn]] void ThrowCannotEnter(const EnvState* env);
inline lua_State* Enter(EnvState& env) {
    if (!env.alive.load(std::memory_order_acquire) || !env.OnMainThread()) [[unlikely]]
        ThrowCannotEnter(&env);
    return env.L;
}
inline lua_State* Enter(const std::shared_ptr<LuaRef>& ref) {
    if (!ref || ref->ref == LUA_NOREF) [[unlikely]]
        ThrowCannotEnter(ref ? ref->env.get() : nullptr);
    return Enter(*ref->env);
}

// Whether the environment of a handle's reference has been disposed (false for no reference).
inline bool EnvironmentDisposed(const std::shared_ptr<LuaRef>& ref) {
    return ref && !ref->env->alive.load(std::memory_order_acquire);
}

// Pushes the referenced value. [-0, +1]
inline void PushRef(lua_State* L, const LuaRef& ref) { lua_rawgeti(L, LUA_REGISTRYINDEX, ref.ref); }

// Makes sure `n` more stack slots exist; throws when the stack cannot grow.
[[noreturn]] void ThrowStackOverflow();
inline void CheckStack(lua_State* L, int n) {
    if (!lua_checkstack(L, n)) [[unlikely]]
        ThrowStackOverflow();
}

// Pushes the referenced value onto L, checked as Enter checks it; L must belong to the reference's
// environment (its main state or one of its coroutines), else std::logic_error. [-0, +1]
[[noreturn]] void ThrowOtherEnvironment();
inline void PushChecked(lua_State* L, const std::shared_ptr<LuaRef>& ref) {
    lua_State* own = Enter(ref);
    if (own != L && EnvState::Of(L) != ref->env.get()) [[unlikely]]
        ThrowOtherEnvironment();
    PushRef(L, *ref);
}

// Sets whether an allocation may fail (and Lua raise a memory error) for the life of the object,
// then restores the setting. `env` may be null (a scratch state: nothing changes).
class MemoryErrorScope {
public:
    MemoryErrorScope(EnvState* env, bool raise) : env_(env), previous_(env && env->raiseMemoryErrors) {
        if (env_) env_->raiseMemoryErrors = raise;
    }
    ~MemoryErrorScope() {
        if (env_) env_->raiseMemoryErrors = previous_;
    }
    MemoryErrorScope(const MemoryErrorScope&) = delete;
    MemoryErrorScope& operator=(const MemoryErrorScope&) = delete;

private:
    EnvState* env_;
    bool previous_;
};

// (v) -> tostring(v), metamethods honoured: run it under PCall.
int ToStringField(lua_State* L);

// lua_load with memory errors raised (lua_load catches them itself and returns LUA_ERRMEM).
int LoadText(lua_State* L, const char* data, size_t size, const char* chunkName);

// The message handler of every protected call. It leaves the error value as it is and keeps its
// traceback (and, for a value that is not a string, its description) aside for ThrowCallError:
// the one a bound function handed on when it raised this error again (PushLuaError), else one
// taken here, where the error was raised. [-1, +1]
int MessageHandler(lua_State* L);

// Calls the function at `handler + 1` with the `nargs` values above it, in protected mode with the
// message handler at `handler` (pushed by the caller). On success the results replace the function
// and its arguments, above the handler (the caller cuts the stack back to `handler - 1` when done);
// on failure the stack is cut back to `handler - 1` and LuaError is thrown (with the error value as
// its ErrorObject when that is not a string).
// `base` is where the stack is cut back to on failure (PCall: `handler - 1`).
[[noreturn]] void ThrowCallError(lua_State* L, int base);
inline void PCallAt(lua_State* L, int handler, int nargs, int nresults, int base) {
    EnvState* env = EnvState::Of(L); // null on a scratch state
    int status;
    if (env) {
        ++env->callDepth;
        const bool previous = env->raiseMemoryErrors;
        env->raiseMemoryErrors = true;
        status = lua_pcall(L, nargs, nresults, handler);
        env->raiseMemoryErrors = previous;
        --env->callDepth;
    } else {
        status = lua_pcall(L, nargs, nresults, handler);
    }
    if (status != LUA_OK) [[unlikely]]
        ThrowCallError(L, base);
}
inline void PCall(lua_State* L, int handler, int nargs, int nresults) {
    PCallAt(L, handler, nargs, nresults, handler - 1);
}

// The main stack of an environment holds a message handler in its slot 1 while no Lua code runs
// (the resting handler, pushed when the environment is made). A call from C++ at rest uses it
// instead of pushing one, and checks no stack space: a Lua stack at rest (and a C function's
// frame) always has LUA_MINSTACK free slots, so the values of a call of a few arguments fit.
inline constexpr int kRestingHandler = 1;
struct CallFrame {
    int handler; // index of the message handler
    int base;    // the top to restore after the call
};
// The frame for a call that pushes `slots` values (the function and its arguments): the resting
// handler when L is at rest, else a handler pushed now, above a checked stack. [-0, +(0|1)]
inline CallFrame PrepareCall(lua_State* L, int slots) {
    if (slots <= LUA_MINSTACK - 2 && lua_gettop(L) == kRestingHandler &&
        lua_tocfunction(L, kRestingHandler) == &MessageHandler) [[likely]]
        return {kRestingHandler, kRestingHandler};
    CheckStack(L, slots + 1);
    const int base = lua_gettop(L);
    lua_pushcfunction(L, &MessageHandler);
    return {base + 1, base};
}

// Leaves the Lua value of a LuaError on the stack to be raised again by the caller, a bound
// function's trampoline, and returns -1: its error object, else its message without the
// traceback. The traceback waits for the message handler that the raise reaches. Never throws.
// [-0, +1]
int PushLuaError(lua_State* L, const LuaError& e) noexcept;
// Forgets the traceback PushLuaError left: the raise about to happen is another error.
inline void ForgetReraise(lua_State* L) noexcept {
    if (EnvState* env = EnvState::Of(L)) env->reraisePending = false;
}

// Restores the stack top when it goes out of scope (C++ side only).
class StackGuard {
public:
    explicit StackGuard(lua_State* L) : L_(L), top_(lua_gettop(L)) {}
    StackGuard(lua_State* L, int top) : L_(L), top_(top) {}
    ~StackGuard() { lua_settop(L_, top_); }
    StackGuard(const StackGuard&) = delete;
    StackGuard& operator=(const StackGuard&) = delete;
    int Top() const { return top_; }

private:
    lua_State* L_;
    int top_;
};

// Text of a Lua type for error messages: the class name of our userdata, else the Lua type name.
std::string TypeNameAt(lua_State* L, int idx);

} // namespace detail
} // namespace luabind
