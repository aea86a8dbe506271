#include "luabind/LuaTableHandle.h"

namespace luabind {

namespace detail {

int GetTableField(lua_State* L) {
    lua_gettable(L, 1);
    return 1;
}

int SetTableField(lua_State* L) {
    lua_settable(L, 1);
    return 0;
}

} // namespace detail

std::vector<std::pair<LuaValue, LuaValue>> LuaTableHandle::Pairs() const {
    lua_State* L = detail::Enter(ref_);
    detail::StackGuard guard(L);
    detail::CheckStack(L, 4);
    detail::PushRef(L, *ref_);
    int t = lua_gettop(L);
    std::vector<std::pair<LuaValue, LuaValue>> out;
    lua_pushnil(L);
    while (lua_next(L, t)) {
        out.emplace_back(LuaValue::FromStack(L, -2), LuaValue::FromStack(L, -1));
        lua_pop(L, 1);
    }
    return out;
}

void LuaTableHandle::Dispose() {
    if (ref_) ref_->Drop();
}

LuaTableHandle LuaTableHandle::FromStack(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TTABLE)
        throw ConversionError("table expected, got " + detail::TypeNameAt(L, idx));
    return LuaTableHandle(detail::MakeRef(L, idx));
}

bool operator==(const LuaTableHandle& a, const LuaTableHandle& b) { return LuaValue(a) == LuaValue(b); }

LuaTableHandle Stack<LuaTableHandle>::Get(lua_State* L, int idx) {
    if (lua_isnoneornil(L, idx)) return {};
    if (lua_type(L, idx) != LUA_TTABLE) detail::ThrowType(L, idx, "table");
    return LuaTableHandle::FromStack(L, idx);
}

} // namespace luabind
