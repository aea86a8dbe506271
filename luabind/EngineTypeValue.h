// Engine types as Lua values, for members that take or give a type (asset loads by type, the
// hub's simulated bundle-manager type).
//
// Lua passes a type as its class table (Engine.TextAsset, Tolvik.AssetBundleManager) or as its
// full type name; nil reads as a null type. A type pushed to Lua is its class table when a class
// is registered for exactly that type, else its full name.
#pragma once

#include "engine/TypeInfo.h"
#include "luabind/Stack.h"

namespace luabind {

template <>
struct Stack<const engine::TypeInfo*> {
    static void Push(lua_State* L, const engine::TypeInfo* type);
    static bool Is(lua_State* L, int idx);
    // Throws ConversionError for an unknown name or a class that is not an engine type.
    static const engine::TypeInfo* Get(lua_State* L, int idx);
};

} // namespace luabind
