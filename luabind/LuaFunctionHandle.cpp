/*
 * Gathers call results from the Lua stack and turns Lua functions into C++ handles that hold a
 * reference.
 */
#include "luabind/LuaFunctionHandle.h"

namespace luabind {

namespace detail {

LuaValues CollectResults(lua_State* L, int handler) {
    LuaValues out;
    int top = lua_gettop(L);
    // With handler at 2 and top at 5, the results are slots 3 to 5; top equal to handler means
    // none.
    out.reserve(static_cast<size_t>(top - handler));
    for (int i = handler + 1; i <= top; ++i)
        out.push_back(LuaValue::FromStack(L, i));
    return out;
}

} // namespace detail

void LuaFunctionHandle::Dispose() {
    if (ref_) ref_->Drop();
}

LuaFunctionHandle LuaFunctionHandle::FromStack(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TFUNCTION)
        throw ConversionError("function expected, got " + detail::TypeNameAt(L, idx));
    return LuaFunctionHandle(detail::MakeRef(L, idx));
}

bool operator==(const LuaFunctionHandle& a, const LuaFunctionHandle& b) { return LuaValue(a) == LuaValue(b); }

// Nil or a missing argument becomes a null handle here, whereas FromStack throws for it.
LuaFunctionHandle Stack<LuaFunctionHandle>::Get(lua_State* L, int idx) {
    if (lua_isnoneornil(L, idx)) return {};
    if (lua_type(L, idx) != LUA_TFUNCTION) detail::ThrowType(L, idx, "function");
    return LuaFunctionHandle::FromStack(L, idx);
}

} // namespace luabind
