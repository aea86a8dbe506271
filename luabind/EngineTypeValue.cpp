/*
 * Converts engine types between C++ pointers and Lua values, using the class table where one fits
 * and the type name otherwise. Is looks only at the kind of Lua value; Get does the full check and
 * throws.
 */
#include "luabind/EngineTypeValue.h"

#include "luabind/detail/Install.h"
#include "luabind/detail/State.h"

namespace luabind {

void Stack<const engine::TypeInfo*>::Push(lua_State* L, const engine::TypeInfo* type) {
    if (!type) {
        lua_pushnil(L);
        return;
    }
    const ClassInfo* cls = FindEngineClass(*type);
    // FindEngineClass may answer with a registered base, so without this comparison an
    // unregistered subclass would reach Lua as its base.
    if (cls && cls->EngineType() == type) {
        detail::PushClassTable(L, *detail::EnvState::Of(L), *cls);
        return;
    }
    lua_pushlstring(L, type->FullName().data(), type->FullName().size());
}

bool Stack<const engine::TypeInfo*>::Is(lua_State* L, int idx) {
    // Any string or table passes, even an unknown name; an absent argument counts as nil.
    int t = lua_type(L, idx);
    return t == LUA_TNIL || t == LUA_TNONE || t == LUA_TSTRING || t == LUA_TTABLE;
}

const engine::TypeInfo* Stack<const engine::TypeInfo*>::Get(lua_State* L, int idx) {
    switch (lua_type(L, idx)) {
    case LUA_TNONE:
    case LUA_TNIL:
        return nullptr;
    case LUA_TSTRING: {
        std::string name = lua_tostring(L, idx);
        const engine::TypeInfo* type = engine::TypeRegistry::Get().Find(name);
        if (!type) throw ConversionError("no engine type named '" + name + "'");
        return type;
    }
    case LUA_TTABLE: {
        const ClassInfo* cls = detail::ClassOfTable(L, *detail::EnvState::Of(L), idx);
        if (!cls) detail::ThrowType(L, idx, "class table");
        if (!cls->EngineType()) throw ConversionError(cls->FullName() + " is not an engine type");
        return cls->EngineType();
    }
    default:
        detail::ThrowType(L, idx, "class table or type name");
    }
}

} // namespace luabind
