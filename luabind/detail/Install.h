// Internal: installing registered classes into an environment.
//
// Per class an environment holds:
//   an instance metatable: __index (the flattened method table itself when the class has no
//     properties and is not an engine object; else a C function looking up methods, then property
//     getters), __newindex (property setters), __gc (shared and value boxes), __tostring, __name,
//     and the class's metamethods;
//   a class table at its dotted full name: static functions, static properties through its own
//     metatable, __call for New.
#pragma once

#include "luabind/ClassRegistry.h"
#include "luabind/detail/State.h"

namespace luabind::detail {

// Installs cls (once). [-0, +0]
void EnsureInstalled(lua_State* L, EnvState& env, const ClassInfo& cls);
// Installs every registered class.
void InstallAll(lua_State* L, EnvState& env);
// Pushes the instance metatable of cls, installing it first. [-0, +1]
void PushMetatable(lua_State* L, EnvState& env, const ClassInfo& cls);
// Pushes the class table of cls, installing it first. [-0, +1]
void PushClassTable(lua_State* L, EnvState& env, const ClassInfo& cls);
// The class whose class table is at idx, or null. [-0, +0]
const ClassInfo* ClassOfTable(lua_State* L, EnvState& env, int idx);

} // namespace luabind::detail
