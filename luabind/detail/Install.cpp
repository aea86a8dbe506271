/*
 * Builds, for one registered class at a time, the Lua tables through which scripts use it, and
 * records them in the EnvState. EnsureInstalled drives the work: BuildMetatable and
 * BuildClassTable make the two tables, registry references keep them alive, and PlaceClassTable
 * hangs the class table under the globals. At run time the static C functions here serve member
 * access, finding their lookup tables, names and Function or ClassInfo pointers in closure
 * upvalues. Those pointers are light userdata, which Lua neither owns nor keeps alive, so the
 * registry's objects must outlive the Lua state.
 */
#include "luabind/detail/Install.h"

#include "engine/Debug.h"
#include "engine/Object.h"
#include "luabind/detail/Invoke.h"

#include <algorithm>
#include <string>

namespace luabind::detail {

namespace {

// Pushes the text of a destroyed engine object's error when the userdata at idx is one, and
// returns -1; returns 0 otherwise. Never throws.
int PushIfDead(lua_State* L, int idx) noexcept {
    // The scope lasts until return, because C++ objects are live while the message is built; the
    // caller raises the error with lua_error only afterwards.
    MemoryErrorScope noRaise(EnvState::Of(L), false);
    const BoxHeader* h = ToBox(L, idx);
    if (!h || h->cls->kind != ClassKind::EngineObject) return 0;
    auto* box = reinterpret_cast<const ObjectBox*>(h);
    if (engine::ObjectDB::Find(box->id)) return 0;
    try {
        return PushError(L, engine::DeadObjectError(box->type->FullName()).what());
    } catch (...) {
        // Building the detailed text can itself throw, for instance when memory runs out, so the
        // fallback is a literal that needs no std::string.
        return PushError(L, "the object has been destroyed");
    }
}

// __index of instances: (obj, key). Upvalues: methods, getters.
int InstanceIndex(lua_State* L) {
    // Methods are tried before getters, so a method hides a property of the same name. The raw
    // lookup uses up the copied key and leaves the original at index 2 for the next try.
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TNIL) return 1;
    lua_pop(L, 1);
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(2)) == LUA_TLIGHTUSERDATA) {
        const auto* getter = static_cast<const Function*>(lua_touserdata(L, -1));
        // Only self may remain, since overloads are selected by the number of values on the stack.
        // The getter pointer stays usable after its stack slot is dropped because the Function
        // lives outside Lua.
        lua_settop(L, 1);
        int n = Dispatch(L, *getter);
        if (n < 0) return lua_error(L);
        return n;
    }
    lua_pop(L, 1);
    // An unknown key reads as nil on a live object, but on a destroyed engine object it raises an
    // error, so that a stale reference is not mistaken for a missing member.
    if (PushIfDead(L, 1) < 0) return lua_error(L);
    lua_pushnil(L);
    return 1;
}

// __newindex of instances: (obj, key, value). Upvalues: setters, class name.
int InstanceNewIndex(lua_State* L) {
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TLIGHTUSERDATA) {
        const auto* setter = static_cast<const Function*>(lua_touserdata(L, -1));
        lua_pop(L, 1);
        lua_remove(L, 2); // (obj, value)
        if (Dispatch(L, *setter) < 0) return lua_error(L);
        return 0;
    }
    lua_pop(L, 1);
    if (PushIfDead(L, 1) < 0) return lua_error(L);
    // Only true strings are shown as they are; another key is named by its type, so obj[1] = 5
    // reports 'number'.
    const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : luaL_typename(L, 2);
    return luaL_error(L, "cannot set '%s' on %s: no such writable member", key,
                      lua_tostring(L, lua_upvalueindex(2)));
}

// __index of class tables: (class, key). Upvalue: static getters.
int StaticIndex(lua_State* L) {
    // Lua calls __index only for keys absent from the class table itself, so static functions and
    // values added by scripts are found without coming here.
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TLIGHTUSERDATA) {
        const auto* getter = static_cast<const Function*>(lua_touserdata(L, -1));
        lua_settop(L, 0);
        int n = Dispatch(L, *getter);
        if (n < 0) return lua_error(L);
        return n;
    }
    lua_pushnil(L);
    return 1;
}

// __newindex of class tables: (class, key, value). Upvalues: static setters, static getters,
// class name. Keys that are no static property are stored in the class table itself, so scripts
// can extend a class table.
int StaticNewIndex(lua_State* L) {
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TLIGHTUSERDATA) {
        const auto* setter = static_cast<const Function*>(lua_touserdata(L, -1));
        lua_pop(L, 1);
        lua_remove(L, 1);
        lua_remove(L, 1); // (value)
        if (Dispatch(L, *setter) < 0) return lua_error(L);
        return 0;
    }
    lua_pop(L, 1);
    lua_pushvalue(L, 2);
    // A static property with a getter but no setter is reported as read-only here; without this
    // check the write would store a plain field that hides the getter from then on.
    if (lua_rawget(L, lua_upvalueindex(2)) != LUA_TNIL) {
        const char* key = lua_tostring(L, 2);
        return luaL_error(L, "cannot set '%s' on %s: it is read-only", key ? key : "?",
                          lua_tostring(L, lua_upvalueindex(3)));
    }
    lua_pop(L, 1);
    // The stack is again (class, key, value). A raw store is needed because an ordinary one would
    // call this same metamethod again.
    lua_rawset(L, 1);
    return 0;
}

// __call of class tables: (class, args...) -> New(args...). Upvalue: the New function.
int CallNew(lua_State* L) {
    const auto* ctor = static_cast<const Function*>(lua_touserdata(L, lua_upvalueindex(1)));
    // Dropping the class table shifts the arguments down, so New sees them from index 1, exactly
    // as in a direct call.
    lua_remove(L, 1);
    int n = Dispatch(L, *ctor);
    if (n < 0) return lua_error(L);
    return n;
}

// __gc of shared and value boxes. Upvalue: the ClassInfo the metatable was made for.
int GcBox(lua_State* L) {
    auto* h = static_cast<BoxHeader*>(lua_touserdata(L, 1));
    const auto* cls = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
    // Scripts may reach __gc through the metatable and pass it something else, so the box must
    // carry the very class this closure was made for before it is destroyed.
    if (!h || h->cls != cls || !cls->destroyBox) return 0;
    h->cls = nullptr; // a second __gc call (from Lua) finds nothing to destroy
    cls->destroyBox(h);
    return 0;
}

// Gives "Cube (Game.Box)" for a live object named Cube of type Game.Box, "null" for a destroyed
// one and "?" for a wrong argument or a C++ exception. Printing a dead object is thus not an
// error, unlike reading an unknown member of it.
int ObjectToStringImpl(lua_State* L) noexcept {
    MemoryErrorScope noRaise(EnvState::Of(L), false);
    try {
        const BoxHeader* h = ToBox(L, 1);
        if (!h || h->cls->kind != ClassKind::EngineObject) {
            lua_pushstring(L, "?");
            return 1;
        }
        auto* box = reinterpret_cast<const ObjectBox*>(h);
        engine::Object* o = engine::ObjectDB::Find(box->id);
        if (!o) {
            lua_pushstring(L, "null");
            return 1;
        }
        std::string text = o->GetName() + " (" + o->GetType().FullName() + ")";
        lua_pushlstring(L, text.data(), text.size());
        return 1;
    } catch (...) {
        lua_pushstring(L, "?");
        return 1;
    }
}

int ObjectToString(lua_State* L) { return ObjectToStringImpl(L); }

// __tostring of class tables. Upvalue: the full name.
int ClassToString(lua_State* L) {
    lua_pushfstring(L, "class %s", lua_tostring(L, lua_upvalueindex(1)));
    return 1;
}

// The three vectors are parallel, indexed by ClassInfo::index, and must grow together because only
// the first one's size is tested. LUA_NOREF marks a class not installed yet.
void GrowTo(EnvState& env, size_t n) {
    if (env.metatableRefs.size() >= n) return;
    env.metatableRefs.resize(n, LUA_NOREF);
    env.metatablePtrs.resize(n, nullptr);
    env.classTableRefs.resize(n, LUA_NOREF);
}

// The class and its registered ancestors, root first (so that derived members override).
std::vector<const ClassInfo*> Chain(const ClassInfo& cls) {
    std::vector<const ClassInfo*> chain = Ancestors(cls);
    std::reverse(chain.begin(), chain.end());
    chain.push_back(&cls);
    return chain;
}

// Builds the instance metatable of cls and leaves it on the stack. [-0, +1]
void BuildMetatable(lua_State* L, const ClassInfo& cls) {
    std::vector<const ClassInfo*> chain = Chain(cls);
    lua_createtable(L, 0, 8);
    int mt = lua_gettop(L);

    lua_newtable(L); // methods
    int methods = lua_gettop(L);
    lua_newtable(L); // getters
    int getters = lua_gettop(L);
    lua_newtable(L); // setters
    int setters = lua_gettop(L);
    bool hasProperties = false;
    // Ancestors come first and later writes replace earlier ones, so the most derived definition
    // wins and a lookup at run time needs no walk up the hierarchy.
    for (const ClassInfo* c : chain) {
        for (const auto& [name, fn] : c->methods) {
            PushFunction(L, *fn);
            lua_setfield(L, methods, name.c_str());
        }
        for (const auto& [name, prop] : c->properties) {
            hasProperties = true;
            lua_pushlightuserdata(L, prop.get);
            lua_setfield(L, getters, name.c_str());
            // Storing nil matters: if a base declares a writable property and a derived class
            // redeclares it without a setter, this erases the inherited setter and the property
            // becomes read-only for the derived class.
            lua_pushstring(L, name.c_str());
            if (prop.set)
                lua_pushlightuserdata(L, prop.set);
            else
                lua_pushnil(L);
            lua_rawset(L, setters);
        }
    }

    // __index: a plain table is the fastest lookup; properties and liveness need the function.
    if (!hasProperties && cls.kind != ClassKind::EngineObject) {
        lua_pushvalue(L, methods);
    } else {
        // The push order fixes the upvalue numbers InstanceIndex relies on: methods are 1, getters
        // are 2.
        lua_pushvalue(L, methods);
        lua_pushvalue(L, getters);
        lua_pushcclosure(L, &InstanceIndex, 2);
    }
    lua_setfield(L, mt, "__index");
    lua_pushvalue(L, setters);
    lua_pushstring(L, cls.fullName.c_str());
    lua_pushcclosure(L, &InstanceNewIndex, 2);
    lua_setfield(L, mt, "__newindex");
    if (cls.destroyBox) {
        lua_pushlightuserdata(L, const_cast<ClassInfo*>(&cls));
        lua_pushcclosure(L, &GcBox, 1);
        lua_setfield(L, mt, "__gc");
    }
    if (cls.kind == ClassKind::EngineObject) {
        lua_pushcfunction(L, &ObjectToString);
        lua_setfield(L, mt, "__tostring");
    }
    // Registered metamethods are written after the built-in ones, so a class's own __tostring
    // replaces ObjectToString, and a derived class's replaces its base's.
    for (const ClassInfo* c : chain) {
        for (const auto& [event, fn] : c->metas) {
            PushFunction(L, *fn);
            lua_setfield(L, mt, event.c_str());
        }
    }
    lua_pushstring(L, cls.fullName.c_str());
    lua_setfield(L, mt, "__name");
    lua_settop(L, mt);
}

// Builds the class table of cls and leaves it on the stack. [-0, +1]
void BuildClassTable(lua_State* L, const ClassInfo& cls) {
    lua_newtable(L);
    int ct = lua_gettop(L);
    for (const auto& [name, fn] : cls.statics) {
        PushFunction(L, *fn);
        lua_setfield(L, ct, name.c_str());
    }
    lua_createtable(L, 0, 4); // its metatable
    int meta = lua_gettop(L);
    if (!cls.staticProperties.empty()) {
        lua_newtable(L);
        int getters = lua_gettop(L);
        lua_newtable(L);
        int setters = lua_gettop(L);
        for (const auto& [name, prop] : cls.staticProperties) {
            lua_pushlightuserdata(L, prop.get);
            lua_setfield(L, getters, name.c_str());
            // A property without a setter is left out of this table but stays in getters, which is
            // how StaticNewIndex tells a read-only property from an unknown key.
            if (prop.set) {
                lua_pushlightuserdata(L, prop.set);
                lua_setfield(L, setters, name.c_str());
            }
        }
        lua_pushvalue(L, getters);
        lua_pushcclosure(L, &StaticIndex, 1);
        lua_setfield(L, meta, "__index");
        lua_pushvalue(L, setters);
        lua_pushvalue(L, getters);
        lua_pushstring(L, cls.fullName.c_str());
        lua_pushcclosure(L, &StaticNewIndex, 3);
        lua_setfield(L, meta, "__newindex");
        lua_settop(L, meta);
    }
    // A raw New is skipped because CallNew goes through Dispatch, which runs overloads and not a
    // raw lua_CFunction.
    if (auto it = cls.statics.find("New"); it != cls.statics.end() && !it->second->raw) {
        lua_pushlightuserdata(L, it->second.get());
        lua_pushcclosure(L, &CallNew, 1);
        lua_setfield(L, meta, "__call");
    }
    lua_pushstring(L, cls.fullName.c_str());
    lua_pushcclosure(L, &ClassToString, 1);
    lua_setfield(L, meta, "__tostring");
    lua_setmetatable(L, ct);
    lua_settop(L, ct);
}

// Puts the class table on top into the globals at its dotted full name. [-0, +0]
void PlaceClassTable(lua_State* L, EnvState& env, const ClassInfo& cls) {
    // For "A.B.C" the loop steps through A and B, creating a plain table where one is missing, and
    // stores the class table as C in B. The current namespace table is on top at the start of each
    // round. Access is raw, so an outer class table can serve as a namespace without its
    // metamethods running.
    int ct = lua_gettop(L);
    lua_pushglobaltable(L);
    const std::string& name = cls.fullName;
    size_t start = 0;
    for (;;) {
        size_t dot = name.find('.', start);
        std::string part = name.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (dot == std::string::npos) {
            // An existing namespace table of that name (made for a nested class) moves over.
            lua_pushlstring(L, part.data(), part.size());
            if (lua_rawget(L, -2) == LUA_TTABLE && !ClassOfTable(L, env, -1)) {
                lua_pushnil(L);
                while (lua_next(L, -2)) {
                    // lua_next needs the key again for its next step, so the key is duplicated:
                    // (k, v) becomes (k, k, v), and the raw store takes the upper two.
                    lua_pushvalue(L, -2);
                    lua_insert(L, -2);
                    lua_rawset(L, ct);
                }
            }
            lua_pop(L, 1);
            lua_pushlstring(L, part.data(), part.size());
            lua_pushvalue(L, ct);
            lua_rawset(L, -3);
            break;
        }
        lua_pushlstring(L, part.data(), part.size());
        int t = lua_rawget(L, -2);
        if (t == LUA_TNIL) {
            lua_pop(L, 1);
            lua_newtable(L);
            lua_pushlstring(L, part.data(), part.size());
            lua_pushvalue(L, -2);
            lua_rawset(L, -4);
        } else if (t != LUA_TTABLE) {
            // Placement stops here, but the class table is still referenced from the registry
            // afterwards, so PushClassTable works even though the global name does not lead to it.
            engine::Debug::LogWarning("luabind: cannot place class " + name + ": '" + part +
                                      "' is not a table");
            break;
        }
        lua_remove(L, -2);
        start = dot + 1;
    }
    lua_settop(L, ct);
}

} // namespace

void EnsureInstalled(lua_State* L, EnvState& env, const ClassInfo& cls) {
    if (cls.index < env.metatableRefs.size() && env.metatableRefs[cls.index] != LUA_NOREF) return;
    GrowTo(env, AllClasses().size());
    CheckStack(L, 16);
    int top = lua_gettop(L);

    BuildMetatable(L, cls);
    // The table's address serves as the class's identity. It must be read before luaL_ref pops the
    // table, and it stays unique because that reference keeps the table from being collected.
    env.metatablePtrs[cls.index] = lua_topointer(L, -1);
    env.classByMetatable[lua_topointer(L, -1)] = &cls;
    env.metatableRefs[cls.index] = luaL_ref(L, LUA_REGISTRYINDEX);

    BuildClassTable(L, cls);
    // This registry table maps each class table to its ClassInfo, the mapping ClassOfTable reads.
    // The entry is made before placement, which itself asks ClassOfTable whether a table it meets
    // belongs to a class.
    lua_rawgeti(L, LUA_REGISTRYINDEX, env.classTablesRef);
    lua_pushvalue(L, -2);
    lua_pushlightuserdata(L, const_cast<ClassInfo*>(&cls));
    lua_rawset(L, -3);
    lua_pop(L, 1);
    PlaceClassTable(L, env, cls);
    env.classTableRefs[cls.index] = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_settop(L, top);
}

// Nested classes may come before or after their outer class, since PlaceClassTable creates missing
// namespace tables and later merges them into the outer class table.
void InstallAll(lua_State* L, EnvState& env) {
    for (const ClassInfo* cls : AllClasses())
        EnsureInstalled(L, env, *cls);
}

void PushMetatable(lua_State* L, EnvState& env, const ClassInfo& cls) {
    EnsureInstalled(L, env, cls);
    lua_rawgeti(L, LUA_REGISTRYINDEX, env.metatableRefs[cls.index]);
}

void PushClassTable(lua_State* L, EnvState& env, const ClassInfo& cls) {
    EnsureInstalled(L, env, cls);
    lua_rawgeti(L, LUA_REGISTRYINDEX, env.classTableRefs[cls.index]);
}

const ClassInfo* ClassOfTable(lua_State* L, EnvState& env, int idx) {
    if (lua_type(L, idx) != LUA_TTABLE) return nullptr;
    // The index is made absolute first, because the pushes below would shift a relative one.
    idx = lua_absindex(L, idx);
    lua_rawgeti(L, LUA_REGISTRYINDEX, env.classTablesRef);
    lua_pushvalue(L, idx);
    lua_rawget(L, -2);
    // A table that is not in the map yields nil, for which lua_touserdata returns null, so
    // ordinary tables need no separate test.
    const auto* cls = static_cast<const ClassInfo*>(lua_touserdata(L, -1));
    lua_pop(L, 2);
    return cls;
}

} // namespace luabind::detail
