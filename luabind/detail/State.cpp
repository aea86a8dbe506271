#include "luabind/detail/State.h"

#include <stdexcept>

#include "luabind/ClassRegistry.h"
#include "luabind/Stack.h"

namespace luabind::detail {

void EnvState::Release(int ref) noexcept {
    if (ref == LUA_NOREF || ref == LUA_REFNIL) return;
    if (OnMainThread()) {
        // Only the main thread disposes, so alive cannot change under us here.
        if (alive.load(std::memory_order_acquire)) luaL_unref(L, LUA_REGISTRYINDEX, ref);
        return;
    }
    std::lock_guard lock(releaseMutex);
    if (!alive.load(std::memory_order_acquire)) return;
    try {
        pendingReleases.push_back(ref);
    } catch (...) {
        // Out of memory for the queue: the reference stays until the environment goes.
    }
}

void EnvState::DrainReleases() noexcept {
    std::vector<int> refs;
    {
        std::lock_guard lock(releaseMutex);
        refs.swap(pendingReleases);
    }
    if (!alive.load(std::memory_order_acquire)) return;
    for (int r : refs) luaL_unref(L, LUA_REGISTRYINDEX, r);
}

std::shared_ptr<LuaRef> MakeRef(lua_State* L, int idx) {
    EnvState* env = EnvState::Of(L);
    lua_pushvalue(L, idx);
    int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    return std::make_shared<LuaRef>(env->shared_from_this(), ref);
}

lua_State* Enter(EnvState& env) {
    if (!env.alive.load(std::memory_order_acquire)) throw LuaError(kEnvironmentDisposed);
    if (!env.OnMainThread()) throw std::logic_error(kWrongThread);
    return env.L;
}

lua_State* Enter(const std::shared_ptr<LuaRef>& ref) {
    if (!ref) throw LuaError(kHandleNotSet);
    lua_State* L = Enter(*ref->env);
    if (ref->ref == LUA_NOREF) throw LuaError(kHandleNotSet);
    return L;
}

int MessageHandler(lua_State* L) {
    const char* msg = lua_tostring(L, 1);
    if (!msg) {
        if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING) {
            msg = lua_tostring(L, -1);
        } else {
            msg = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
        }
    }
    luaL_traceback(L, L, msg, 1);
    return 1;
}

void PCall(lua_State* L, int handler, int nargs, int nresults) {
    EnvState* env = EnvState::Of(L);  // null on a scratch state
    if (env) ++env->callDepth;
    int status = lua_pcall(L, nargs, nresults, handler);
    if (env) --env->callDepth;
    if (status == LUA_OK) return;
    size_t len = 0;
    const char* s = lua_tolstring(L, -1, &len);
    std::string text = s ? std::string(s, len) : std::string("(error object is not a string)");
    lua_settop(L, handler - 1);
    throw LuaError(text);
}

void CheckStack(lua_State* L, int n) {
    if (!lua_checkstack(L, n)) throw std::runtime_error("Lua stack overflow");
}

std::string TypeNameAt(lua_State* L, int idx) {
    if (const BoxHeader* h = ToBox(L, idx)) return h->cls->fullName;
    if (lua_type(L, idx) == LUA_TNONE) return "no value";
    return luaL_typename(L, idx);
}

void ThrowType(lua_State* L, int idx, std::string_view expected) {
    throw ConversionError(std::string(expected) + " expected, got " + TypeNameAt(L, idx));
}

}  // namespace luabind::detail
