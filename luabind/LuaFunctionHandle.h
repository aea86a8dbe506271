// LuaFunctionHandle: a reference from C++ to a Lua function, and the way C++ calls Lua.
//
//   LuaFunctionHandle f = module.Get<LuaFunctionHandle>("Update");
//   f.Call(self, 0.016);                  // all results, as LuaValues
//   double sum = f.Call<double>(1, 2);    // the first result, converted
//   f.Call<void>();                       // no results
//
// Every call is protected and carries a traceback: a Lua error is thrown as LuaError (text:
// message, then "stack traceback:"). Lifetime, threads and comparison as for LuaTableHandle.
// std::function<R(A...)> converts from a Lua function through this handle, for callbacks.
#pragma once

#include "luabind/LuaTableHandle.h"
#include "luabind/LuaValue.h"
#include "luabind/Stack.h"
#include "luabind/detail/State.h"

#include <functional>
#include <memory>
#include <type_traits>

namespace luabind {

class LuaFunctionHandle {
public:
    LuaFunctionHandle() = default; // null

    bool IsNull() const { return !ref_ || ref_->ref == LUA_NOREF; }
    explicit operator bool() const { return !IsNull(); }
    // The environment the handle belongs to has been disposed: every use now throws
    // LuaError(kEnvironmentDisposed). False for a handle that was never set.
    bool EnvironmentDisposed() const { return detail::EnvironmentDisposed(ref_); }

    // Calls the function with args. R = LuaValues (all results), void, or any convertible type
    // (the first result, nil when there is none).
    template <class R = LuaValues, class... Args>
    R Call(const Args&... args) const;

    // Releases the reference now, for every copy; later calls throw LuaError(kHandleNotSet).
    void Dispose();

    // Pushes the function onto L, a state of its environment (else std::logic_error). [-0, +1]
    void Push(lua_State* L) const { detail::PushChecked(L, ref_); }
    static LuaFunctionHandle FromStack(lua_State* L, int idx);

    friend bool operator==(const LuaFunctionHandle& a, const LuaFunctionHandle& b);

private:
    friend class LuaValue;
    explicit LuaFunctionHandle(std::shared_ptr<detail::LuaRef> ref) : ref_(std::move(ref)) {}
    // Pushes an argument; a table handle of this function's environment directly (the instance
    // table of the per-frame calls), having been checked with the function. [-0, +1]
    template <class A>
    void PushArgument(lua_State* L, const A& a) const;
    std::shared_ptr<detail::LuaRef> ref_;
};

inline void Stack<LuaFunctionHandle>::Push(lua_State* L, const LuaFunctionHandle& v) {
    if (v.IsNull())
        lua_pushnil(L);
    else
        v.Push(L);
}

namespace detail {
// The results above `handler` as values (the stack is left as it is).
LuaValues CollectResults(lua_State* L, int handler);
} // namespace detail

template <class R, class... Args>
R LuaFunctionHandle::Call(const Args&... args) const {
    lua_State* L = detail::Enter(ref_);
    constexpr int nargs = static_cast<int>(sizeof...(Args));
    // An argument may push up to two values (a handle and its check); results come above them.
    const detail::CallFrame frame = detail::PrepareCall(L, 2 * nargs + 2);
    detail::PushRef(L, *ref_);
    try {
        (PushArgument(L, args), ...);
    } catch (...) {
        lua_settop(L, frame.base);
        throw;
    }
    if constexpr (std::is_void_v<R>) {
        detail::PCallAt(L, frame.handler, nargs, 0, frame.base);
        if (frame.handler != frame.base) lua_settop(L, frame.base); // a handler of its own
    } else if constexpr (std::is_same_v<R, LuaValues>) {
        const int first = lua_gettop(L) - nargs; // where the results start
        detail::PCallAt(L, frame.handler, nargs, LUA_MULTRET, frame.base);
        detail::StackGuard guard(L, frame.base);
        return detail::CollectResults(L, first - 1);
    } else {
        detail::PCallAt(L, frame.handler, nargs, 1, frame.base);
        detail::StackGuard guard(L, frame.base);
        return Stack<std::remove_cvref_t<R>>::Get(L, -1);
    }
}

template <class A>
void LuaFunctionHandle::PushArgument(lua_State* L, const A& a) const {
    if constexpr (std::is_same_v<A, LuaTableHandle>) {
        const detail::LuaRef* t = a.ref_.get();
        if (t && t->ref != LUA_NOREF && t->env == ref_->env) [[likely]] {
            detail::PushRef(L, *t);
            return;
        }
    }
    luabind::Push(L, a);
}

// Lua functions as C++ callbacks. Calling one after its environment is gone throws LuaError.
template <class R, class... A>
struct Stack<std::function<R(A...)>> {
    static bool Is(lua_State* L, int idx) { return Stack<LuaFunctionHandle>::Is(L, idx); }
    static std::function<R(A...)> Get(lua_State* L, int idx) {
        LuaFunctionHandle f = Stack<LuaFunctionHandle>::Get(L, idx);
        if (!f) return {};
        return [f](A... a) -> R { return f.template Call<R>(a...); };
    }
};

} // namespace luabind
