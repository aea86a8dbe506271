#include "luabind/detail/State.h"

#include "luabind/ClassRegistry.h"
#include "luabind/LuaValue.h"
#include "luabind/Stack.h"
#include "luabind/detail/Invoke.h"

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

// Registry keys (by address) of what the message handler keeps aside for ThrowCallError: the error
// value, its traceback and, for a value that is not a string, its description. ThrowCallError
// takes them and clears them.
const char kPendingKeys[3] = {};
const void* const kPendingValueKey = &kPendingKeys[0];
const void* const kPendingTracebackKey = &kPendingKeys[1];
const void* const kPendingMessageKey = &kPendingKeys[2];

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

// The function that raised the error being handled is a bound function's trampoline.
bool RaisedByBoundFunction(lua_State* L) {
    lua_Debug ar;
    if (!lua_getstack(L, 1, &ar) || !lua_getinfo(L, "f", &ar)) return false;
    bool bound = lua_tocfunction(L, -1) == &CallFunction;
    lua_pop(L, 1);
    return bound;
}

// Pushes the traceback and message a bound function handed on with the error value at 1, and
// returns true; else pushes nothing. Forgets them either way: they belong to this raise only.
bool TakeReraise(lua_State* L, EnvState* env) {
    if (!env || env->reraiseRef == LUA_NOREF) return false;
    bool pending = env->reraisePending;
    env->reraisePending = false;
    lua_rawgeti(L, LUA_REGISTRYINDEX, env->reraiseRef);
    int record = lua_gettop(L);
    bool same = false;
    if (pending && lua_rawgeti(L, record, 2) == LUA_TSTRING && RaisedByBoundFunction(L)) {
        lua_rawgeti(L, record, 1); // nil when the value raised was nil
        same = lua_rawequal(L, 1, -1);
    }
    lua_settop(L, record);
    if (same) {
        lua_rawgeti(L, record, 2);
        lua_rawgeti(L, record, 3);
    }
    for (lua_Integer i = 1; i <= 3; ++i) {
        lua_pushnil(L);
        lua_rawseti(L, record, i);
    }
    lua_remove(L, record);
    return same;
}

} // namespace

int MessageHandler(lua_State* L) {
    lua_settop(L, 1);
    if (!TakeReraise(L, EnvState::Of(L))) {
        luaL_traceback(L, L, nullptr, 1);
        if (lua_type(L, 1) == LUA_TSTRING)
            lua_pushnil(L);
        else
            PushDescription(L, 1);
    }
    // 1: the value, 2: its traceback, 3: its description (nil for a string)
    lua_rawsetp(L, LUA_REGISTRYINDEX, kPendingMessageKey);
    lua_rawsetp(L, LUA_REGISTRYINDEX, kPendingTracebackKey);
    lua_pushvalue(L, 1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, kPendingValueKey);
    return 1;
}

void ThrowCallError(lua_State* L, int base) {
    StackGuard guard(L, base);
    // What the message handler kept aside, when it handled this very value (it does not run for
    // memory errors).
    std::string traceback, message;
    bool described = false;
    lua_rawgetp(L, LUA_REGISTRYINDEX, kPendingTracebackKey);
    if (lua_type(L, -1) == LUA_TSTRING) {
        lua_rawgetp(L, LUA_REGISTRYINDEX, kPendingValueKey);
        if (lua_rawequal(L, -1, -3)) {
            traceback = lua_tostring(L, -2);
            lua_rawgetp(L, LUA_REGISTRYINDEX, kPendingMessageKey);
            if (const char* m = lua_tostring(L, -1)) {
                message = m;
                described = true;
            }
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    for (const void* key : {kPendingValueKey, kPendingTracebackKey, kPendingMessageKey}) {
        lua_pushnil(L);
        lua_rawsetp(L, LUA_REGISTRYINDEX, key);
    }
    size_t len = 0;
    if (lua_type(L, -1) == LUA_TSTRING || !EnvState::Of(L)) {
        const char* s = lua_tolstring(L, -1, &len);
        throw LuaError(s ? std::string(s, len) : std::string("(error object is not a string)"), traceback,
                       nullptr);
    }
    if (!described) message = std::string("(error object is a ") + luaL_typename(L, -1) + " value)";
    throw LuaError(message, traceback, std::make_shared<const LuaValue>(LuaValue::FromStack(L, -1)));
}

int PushLuaError(lua_State* L, const LuaError& e) noexcept {
    MemoryErrorScope noRaise(EnvState::Of(L), false);
    EnvState* env = EnvState::Of(L);
    if (env) env->reraisePending = false;
    bool pushed = false;
    if (const LuaValue* object = e.ErrorObject()) {
        try {
            object->Push(L);
            pushed = true;
        } catch (...) {
            // Not pushable here (another environment): its text stands in for it.
        }
    }
    if (!pushed) lua_pushlstring(L, e.Message().data(), e.Message().size());
    // Its traceback goes with it to the next message handler, so that C++ sees where it was raised.
    if (env && env->reraiseRef != LUA_NOREF && !e.Traceback().empty()) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, env->reraiseRef);
        lua_pushvalue(L, -2);
        lua_rawseti(L, -2, 1);
        lua_pushlstring(L, e.Traceback().data(), e.Traceback().size());
        lua_rawseti(L, -2, 2);
        if (e.ErrorObject()) {
            lua_pushlstring(L, e.Message().data(), e.Message().size());
            lua_rawseti(L, -2, 3);
        }
        lua_pop(L, 1);
        env->reraisePending = true;
    }
    return -1;
}

void ThrowStackOverflow() { throw std::runtime_error("Lua stack overflow"); }

std::string TypeNameAt(lua_State* L, int idx) {
    if (const BoxHeader* h = ToBox(L, idx)) return h->cls->fullName;
    if (lua_type(L, idx) == LUA_TNONE) return "no value";
    return luaL_typename(L, idx);
}

void ThrowType(lua_State* L, int idx, std::string_view expected) {
    throw ConversionError(std::string(expected) + " expected, got " + TypeNameAt(L, idx));
}

} // namespace luabind::detail
