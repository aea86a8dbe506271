#include "luabind/detail/State.h"

#include "luabind/ClassRegistry.h"
#include "luabind/Stack.h"

#include <stdexcept>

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
    for (int r : refs)
        luaL_unref(L, LUA_REGISTRYINDEX, r);
}

std::shared_ptr<LuaRef> MakeRef(lua_State* L, int idx) {
    EnvState* env = EnvState::Of(L);
    lua_pushvalue(L, idx);
    int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    return std::make_shared<LuaRef>(env->shared_from_this(), ref);
}

void ThrowCannotEnter(const EnvState* env) {
    // A disposed environment is reported first: its handles are all unusable.
    if (env && !env->alive.load(std::memory_order_acquire)) throw LuaError(kEnvironmentDisposed);
    if (env && !env->OnMainThread()) throw std::logic_error(kWrongThread);
    throw LuaError(kHandleNotSet);
}

int LoadText(lua_State* L, const char* data, size_t size, const char* chunkName) {
    MemoryErrorScope raise(EnvState::Of(L), true);
    return luaL_loadbufferx(L, data, size, chunkName, "t");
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

void ThrowCallError(lua_State* L, int handler) {
    size_t len = 0;
    const char* s = lua_tolstring(L, -1, &len);
    std::string text = s ? std::string(s, len) : std::string("(error object is not a string)");
    lua_settop(L, handler - 1);
    throw LuaError(text);
}

void ThrowStackOverflow() {
    throw std::runtime_error("Lua stack overflow");
}

std::string TypeNameAt(lua_State* L, int idx) {
    if (const BoxHeader* h = ToBox(L, idx)) return h->cls->fullName;
    if (lua_type(L, idx) == LUA_TNONE) return "no value";
    return luaL_typename(L, idx);
}

void ThrowType(lua_State* L, int idx, std::string_view expected) {
    throw ConversionError(std::string(expected) + " expected, got " + TypeNameAt(L, idx));
}

} // namespace luabind::detail
