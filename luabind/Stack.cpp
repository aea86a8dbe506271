/*
 * Turns engine objects, shared framework objects and value structures into Lua userdata and back.
 * Each userdata starts with a BoxHeader, and the readers go through ToBox, which accepts it only
 * when metatable, header and size agree. Pushing an engine or shared object first looks in a cache
 * table held in the registry, keyed by instance id or by address, so that == and table keys work
 * in Lua. Value structures bypass the caches and get a new box on every push.
 */
#include "luabind/Stack.h"

#include <stdexcept>

#include "luabind/detail/Install.h"
#include "luabind/detail/State.h"

namespace luabind::detail {

const BoxHeader* ToBox(lua_State* L, int idx) {
    // The size test comes before the header is read, because a smaller foreign userdata would be
    // read past its end.
    if (lua_type(L, idx) != LUA_TUSERDATA || lua_rawlen(L, idx) < sizeof(BoxHeader)) return nullptr;
    if (!lua_getmetatable(L, idx)) return nullptr;
    // The address alone serves as the lookup key. It stays valid after the pop because the
    // userdata still refers to its metatable.
    const void* mt = lua_topointer(L, -1);
    lua_pop(L, 1);
    const EnvState* env = EnvState::Of(L);
    if (!env) return nullptr;
    auto it = env->classByMetatable.find(mt);
    if (it == env->classByMetatable.end()) return nullptr;
    const auto* h = static_cast<const BoxHeader*>(lua_touserdata(L, idx));
    // The header must name the class the metatable was made for (a box whose __gc already ran, or
    // a foreign userdata given our metatable, does not).
    if (h->cls != it->second) return nullptr;
    // Callers cast the header to ObjectBox or SharedBox, so the block must be large enough for
    // that kind. For value structures just the header is covered here, and ToValueBox checks the
    // rest.
    size_t need = h->cls->kind == ClassKind::EngineObject ? sizeof(ObjectBox)
                  : h->cls->kind == ClassKind::Shared     ? sizeof(SharedBox)
                                                          : sizeof(BoxHeader);
    return lua_rawlen(L, idx) >= need ? h : nullptr;
}

// ---- engine objects --------------------------------------------------------------------------

void PushObject(lua_State* L, engine::Object* object) {
    if (!object) {
        lua_pushnil(L);
        return;
    }
    EnvState& env = *EnvState::Of(L);
    CheckStack(L, 4);
    engine::InstanceId id = object->GetInstanceID();
    lua_rawgeti(L, LUA_REGISTRYINDEX, env.objectCacheRef);
    // On a hit the cached userdata lies above the cache table, so removing index -2 leaves the
    // userdata as the single result.
    if (lua_rawgeti(L, -1, id) == LUA_TUSERDATA) {
        lua_remove(L, -2);
        return;
    }
    lua_pop(L, 1);
    const engine::TypeInfo& type = object->GetType();
    const ClassInfo* cls = nullptr;
    if (auto it = env.engineClassCache.find(&type); it != env.engineClassCache.end()) {
        cls = it->second;
    } else {
        cls = FindEngineClass(type);
        // A class may still be waiting in the pending registrations, so these run once and the
        // lookup is repeated before giving up.
        if (!cls) {
            RunPendingRegistrations();
            cls = FindEngineClass(type);
        }
        if (!cls) throw std::logic_error("luabind: no class registered for " + type.FullName());
        env.engineClassCache[&type] = cls;
    }
    // The box keeps the id and not the pointer, which lets ToObject notice that the object has
    // been destroyed.
    auto* box = static_cast<ObjectBox*>(lua_newuserdatauv(L, sizeof(ObjectBox), 0));
    *box = ObjectBox{{cls}, id, &type};
    PushMetatable(L, env, *cls);
    lua_setmetatable(L, -2);
    lua_pushvalue(L, -1);
    // The stack holds cache, userdata and a copy of the userdata here, so -3 is the cache table,
    // and the store consumes the copy.
    lua_rawseti(L, -3, id); // cache[id] = userdata
    lua_remove(L, -2);
}

void PushDeadObject(lua_State* L, engine::InstanceId id) {
    EnvState& env = *EnvState::Of(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, env.objectCacheRef);
    // With no live object to take a type from, no new box is made. A miss is replaced by nil so
    // that the final remove drops the cache table in both cases.
    if (lua_rawgeti(L, -1, id) != LUA_TUSERDATA) {
        lua_pop(L, 1);
        lua_pushnil(L);
    }
    lua_remove(L, -2);
}

engine::Object* ToObject(lua_State* L, int idx, const engine::TypeInfo& want, bool nilAllowed) {
    if (lua_isnoneornil(L, idx)) {
        if (nilAllowed) return nullptr;
        ThrowType(L, idx, want.FullName());
    }
    const BoxHeader* h = ToBox(L, idx);
    if (!h || h->cls->kind != ClassKind::EngineObject) ThrowType(L, idx, want.FullName());
    const auto* box = reinterpret_cast<const ObjectBox*>(h);
    // The id is looked up before the type is compared, so a destroyed object raises
    // DeadObjectError even where its type would not have matched.
    engine::Object* object = engine::ObjectDB::Find(box->id);
    if (!object) throw engine::DeadObjectError(box->type->FullName());
    if (!box->type->IsA(want))
        throw ConversionError(want.FullName() + " expected, got " + box->type->FullName());
    return object;
}

// Tests the recorded type without looking up the id, so a box of a destroyed object still matches
// here and ToObject raises later.
bool IsObject(lua_State* L, int idx, const engine::TypeInfo& want) {
    const BoxHeader* h = ToBox(L, idx);
    if (!h || h->cls->kind != ClassKind::EngineObject) return false;
    return reinterpret_cast<const ObjectBox*>(h)->type->IsA(want);
}

// ---- shared objects --------------------------------------------------------------------------

const ClassInfo& ClassOfType(std::type_index type, const char* cppName) {
    const ClassInfo* cls = FindClass(type);
    if (!cls) {
        RunPendingRegistrations();
        cls = FindClass(type);
    }
    if (!cls) throw std::logic_error(std::string("luabind: the C++ type ") + cppName + " is not registered");
    return *cls;
}

void PushShared(lua_State* L, std::shared_ptr<void> owner, void* ptr, const ClassInfo& cls) {
    EnvState& env = *EnvState::Of(L);
    CheckStack(L, 4);
    lua_rawgeti(L, LUA_REGISTRYINDEX, env.sharedCacheRef);
    if (lua_rawgetp(L, -1, ptr) == LUA_TUSERDATA) {
        const BoxHeader* h = ToBox(L, -1);
        // Different objects can share an address, such as a structure and its first member. A
        // cached box counts only if its class is the wanted one or converts to it; otherwise a new
        // box takes over the cache entry.
        if (h && h->cls && (h->cls == &cls || Upcast(h->cls, &cls, nullptr))) {
            lua_remove(L, -2);
            return;
        }
    }
    lua_pop(L, 1);
    void* mem = lua_newuserdatauv(L, sizeof(SharedBox), 0);
    // SharedBox holds a shared_ptr, which has to be constructed in the raw memory and not assigned
    // to it. This happens before the metatable is attached.
    new (mem) SharedBox{{&cls}, std::move(owner), ptr};
    PushMetatable(L, env, cls);
    lua_setmetatable(L, -2);
    lua_pushvalue(L, -1);
    lua_rawsetp(L, -3, ptr); // cache[address] = userdata
    lua_remove(L, -2);
}

void* ToShared(lua_State* L, int idx, const ClassInfo& want, std::shared_ptr<void>* owner, bool nilAllowed) {
    if (lua_isnoneornil(L, idx)) {
        if (nilAllowed) return nullptr;
        ThrowType(L, idx, want.fullName);
    }
    const BoxHeader* h = ToBox(L, idx);
    if (!h || h->cls->kind != ClassKind::Shared) ThrowType(L, idx, want.fullName);
    const auto* box = reinterpret_cast<const SharedBox*>(h);
    void* p = box->ptr;
    // Upcast receives the address of p because a base class can lie at a different address within
    // the object.
    if (!Upcast(h->cls, &want, &p)) ThrowType(L, idx, want.fullName);
    if (owner) *owner = box->owner;
    return p;
}

bool IsShared(lua_State* L, int idx, const ClassInfo& want) {
    const BoxHeader* h = ToBox(L, idx);
    return h && h->cls->kind == ClassKind::Shared && Upcast(h->cls, &want, nullptr);
}

// ---- value structures ------------------------------------------------------------------------

void* NewValueBox(lua_State* L, const ClassInfo& cls, size_t size) {
    EnvState& env = *EnvState::Of(L);
    CheckStack(L, 3);
    void* mem = lua_newuserdatauv(L, size, 0);
    PushMetatable(L, env, cls);
    lua_setmetatable(L, -2);
    return mem;
}

// Wants exactly this class, with no conversion to a base, and returns null instead of throwing.
// The result is writable so that methods can change the value in place.
void* ToValueBox(lua_State* L, int idx, const ClassInfo& want, size_t size) {
    const BoxHeader* h = ToBox(L, idx);
    if (!h || h->cls != &want || lua_rawlen(L, idx) < size) return nullptr;
    return const_cast<BoxHeader*>(h);
}

} // namespace luabind::detail
