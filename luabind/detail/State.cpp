#include "luabind/detail/State.h"

#include "luabind/ClassRegistry.h"
#include "luabind/LuaValue.h"
#include "luabind/Stack.h"

#include <cstring>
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

void ThrowOtherEnvironment() {
    throw std::logic_error("luabind: a Lua value was pushed into another environment");
}

int ToStringField(lua_State* L) {
    luaL_tolstring(L, 1, nullptr);
    return 1;
}

int LoadText(lua_State* L, const char* data, size_t size, const char* chunkName) {
    MemoryErrorScope raise(EnvState::Of(L), true);
    return luaL_loadbufferx(L, data, size, chunkName, "t");
}

namespace {

// Registry keys (by address) of the last non-string error value that entered C++ and of its
// description (text and traceback). [see MessageHandler]
const char kErrorKeys[2] = {};
const void* const kErrorValueKey = &kErrorKeys[0];
const void* const kErrorTextKey = &kErrorKeys[1];

// Pushes the text for the non-string error value at idx: its __tostring, the text of a number or
// boolean, or "(error object is a T value)". [-0, +1]
void PushDescription(lua_State* L, int idx) {
    idx = lua_absindex(L, idx);
    int t = lua_type(L, idx);
    bool hasToString = luaL_getmetafield(L, idx, "__tostring") != LUA_TNIL;
    if (hasToString) lua_pop(L, 1);
    if (hasToString || t == LUA_TNUMBER || t == LUA_TBOOLEAN) {
        lua_pushcfunction(L, &ToStringField);
        lua_pushvalue(L, idx);
        if (lua_pcall(L, 1, 1, 0) == LUA_OK && lua_type(L, -1) == LUA_TSTRING) return;
        lua_pop(L, 1);
    }
    lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, idx));
}

} // namespace

int MessageHandler(lua_State* L) {
    if (lua_type(L, 1) == LUA_TSTRING) {
        // A string that crossed C++ before already carries its traceback.
        const char* msg = lua_tostring(L, 1);
        if (std::strstr(msg, "\nstack traceback:\n")) return 1;
        luaL_traceback(L, L, msg, 1);
        return 1;
    }
    // Any other value goes on unchanged; its description and traceback wait in the registry for
    // the C++ side (ThrowCallError). A value that crossed C++ before keeps the first ones.
    lua_settop(L, 1);
    lua_rawgetp(L, LUA_REGISTRYINDEX, kErrorValueKey);
    bool known = lua_rawequal(L, 1, 2);
    lua_settop(L, 1);
    if (known) return 1;
    PushDescription(L, 1);
    luaL_traceback(L, L, lua_tostring(L, -1), 1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, kErrorTextKey);
    lua_settop(L, 1);
    lua_pushvalue(L, 1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, kErrorValueKey);
    return 1;
}

void ThrowCallError(lua_State* L, int handler) {
    StackGuard guard(L, handler - 1);
    size_t len = 0;
    if (lua_type(L, -1) == LUA_TSTRING || !EnvState::Of(L)) {
        const char* s = lua_tolstring(L, -1, &len);
        throw LuaError(s ? std::string(s, len) : std::string("(error object is not a string)"));
    }
    std::string text;
    lua_rawgetp(L, LUA_REGISTRYINDEX, kErrorValueKey);
    if (lua_rawequal(L, -1, -2)) {
        lua_rawgetp(L, LUA_REGISTRYINDEX, kErrorTextKey);
        const char* s = lua_tolstring(L, -1, &len);
        if (s) text.assign(s, len);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    if (text.empty()) text = std::string("(error object is a ") + luaL_typename(L, -1) + " value)";
    lua_pushnil(L);
    lua_rawsetp(L, LUA_REGISTRYINDEX, kErrorValueKey);
    lua_pushnil(L);
    lua_rawsetp(L, LUA_REGISTRYINDEX, kErrorTextKey);
    throw LuaError(text, std::make_shared<const LuaValue>(LuaValue::FromStack(L, -1)));
}

int PushLuaError(lua_State* L, const LuaError& e) noexcept {
    MemoryErrorScope noRaise(EnvState::Of(L), false);
    if (const LuaValue* object = e.ErrorObject()) {
        try {
            object->Push(L);
            // Its description goes with it, so that the next crossing keeps it.
            lua_pushstring(L, e.what());
            lua_rawsetp(L, LUA_REGISTRYINDEX, kErrorTextKey);
            lua_pushvalue(L, -1);
            lua_rawsetp(L, LUA_REGISTRYINDEX, kErrorValueKey);
            return -1;
        } catch (...) {
            // Not pushable here (another environment): its text stands in for it.
        }
    }
    lua_pushstring(L, e.what());
    return -1;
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
