// LuaTableHandle: a reference from C++ to a Lua table.
//
// Copies share one reference; the last copy to go releases it (on another thread the release is
// queued and done by the environment's next Tick). Once the environment is disposed every use
// throws LuaError(kEnvironmentDisposed) and releasing is a no-op, so a handle may outlive its
// environment. Get and Set are ordinary Lua indexing (metatables honoured) run in protected mode:
// a Lua error there is thrown as LuaError. Handles compare equal when they refer to the same table.
// Main thread only, except for destruction.
#pragma once

#include "luabind/LuaValue.h"
#include "luabind/Stack.h"
#include "luabind/detail/State.h"

#include <memory>
#include <utility>
#include <vector>

namespace luabind {

class LuaTableHandle {
public:
    LuaTableHandle() = default; // null

    bool IsNull() const { return !ref_ || ref_->ref == LUA_NOREF; }
    explicit operator bool() const { return !IsNull(); }
    // The environment the handle belongs to has been disposed: every use now throws
    // LuaError(kEnvironmentDisposed). False for a handle that was never set.
    bool EnvironmentDisposed() const { return detail::EnvironmentDisposed(ref_); }

    // table[key], honouring __index.
    template <class V = LuaValue, class K>
    V Get(const K& key) const;
    // table[key] = value, honouring __newindex.
    template <class K, class V>
    void Set(const K& key, const V& value) const;
    // The table's own pairs (raw, in traversal order), taken before the caller sees any.
    std::vector<std::pair<LuaValue, LuaValue>> Pairs() const;

    // Releases the reference now, for every copy; later uses throw LuaError(kHandleNotSet).
    void Dispose();

    // Pushes the table onto L, a state of its environment (else std::logic_error). [-0, +1]
    void Push(lua_State* L) const { detail::PushChecked(L, ref_); }
    // A handle to the table at idx of L. [-0, +0]
    static LuaTableHandle FromStack(lua_State* L, int idx);

    // Same table (raw equality). After the environment is gone: same reference.
    friend bool operator==(const LuaTableHandle& a, const LuaTableHandle& b);

private:
    friend class LuaValue;
    friend class LuaFunctionHandle;
    explicit LuaTableHandle(std::shared_ptr<detail::LuaRef> ref) : ref_(std::move(ref)) {}
    std::shared_ptr<detail::LuaRef> ref_;
};

inline void Stack<LuaTableHandle>::Push(lua_State* L, const LuaTableHandle& v) {
    if (v.IsNull())
        lua_pushnil(L);
    else
        v.Push(L);
}

namespace detail {
int GetTableField(lua_State* L); // (t, k) -> t[k]
int SetTableField(lua_State* L); // (t, k, v) -> t[k] = v
} // namespace detail

template <class V, class K>
V LuaTableHandle::Get(const K& key) const {
    lua_State* L = detail::Enter(ref_);
    detail::StackGuard guard(L);
    detail::CheckStack(L, 4);
    int handler = lua_gettop(L) + 1;
    lua_pushcfunction(L, &detail::MessageHandler);
    lua_pushcfunction(L, &detail::GetTableField);
    detail::PushRef(L, *ref_);
    luabind::Push(L, key);
    detail::PCall(L, handler, 2, 1);
    return Stack<std::remove_cvref_t<V>>::Get(L, -1);
}

template <class K, class V>
void LuaTableHandle::Set(const K& key, const V& value) const {
    lua_State* L = detail::Enter(ref_);
    detail::StackGuard guard(L);
    detail::CheckStack(L, 5);
    int handler = lua_gettop(L) + 1;
    lua_pushcfunction(L, &detail::MessageHandler);
    lua_pushcfunction(L, &detail::SetTableField);
    detail::PushRef(L, *ref_);
    luabind::Push(L, key);
    luabind::Push(L, value);
    detail::PCall(L, handler, 3, 0);
}

} // namespace luabind
