// The native modules put into package.preload: Debian's cjson, zlib and LuaSocket (its C core and
// its Lua part), and our own xxtea and pack.
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
int luaopen_cjson(lua_State* L);
int luaopen_zlib(lua_State* L);
int luaopen_socket_core(lua_State* L);
}

#include <string_view>

#include "luabind/Class.h"
#include "luabind/Pack.h"
#include "luabind/XXTEA.h"
#include "luabind/detail/Invoke.h"
#include "luabind/detail/State.h"

namespace luabind::detail {

namespace {

#include "luabind/SocketLua.inc"

// "socket": the lua-socket package's socket.lua over "socket.core".
int OpenSocket(lua_State* L) {
    if (luaL_loadbufferx(L, kSocketLua, sizeof(kSocketLua) - 1, "=socket.lua", "t") != LUA_OK)
        return lua_error(L);
    lua_pushstring(L, "socket");
    lua_call(L, 1, 1);
    return 1;
}

// ---- Debian's native modules under the memory limit ----------------------------------------------
//
// cjson, zlib and LuaSocket keep buffers of their own in the C heap (cjson's string buffers, the
// resolver's address lists) and free them on their normal return paths only: a Lua memory error
// raised inside them would jump past that clean-up. So each of their functions runs with memory
// errors off, as the layer's own glue does: there the memory limit is not applied and an
// allocation fails only when the system allocator does (see State.h). Their functions are wrapped
// when the module is opened: those of the module table and its subtables, those of the metatables
// the module registers (LuaSocket's object classes), and, where a module hands out more of them,
// its results (zlib's stream and checksum functions, the module tables of cjson.new).

enum NativeResults : lua_Integer {
    kPlainResults = 0,
    kWrapFunctionResults = 1, // C functions among the results are wrapped too
    kWrapModuleResults = 2,   // tables among the results are module tables, wrapped too
};

int CallNative(lua_State* L);

// Replaces the C function at idx by its wrapper (results as `results`). [-0, +0]
void WrapFunctionAt(lua_State* L, int idx, lua_Integer results) {
    if (!lua_iscfunction(L, idx) || lua_tocfunction(L, idx) == &CallNative) return;
    idx = lua_absindex(L, idx);
    lua_pushvalue(L, idx);
    lua_pushinteger(L, results);
    lua_pushcclosure(L, &CallNative, 2);
    lua_replace(L, idx);
}

// Wraps the C functions of the table at idx and of its subtables, `depth` levels down. `results`
// says how a module's functions hand out more of them: for cjson, "new" makes a module table.
void WrapTable(lua_State* L, int idx, int depth, lua_Integer results) {
    idx = lua_absindex(L, idx);
    luaL_checkstack(L, 6, "wrapping a native module");
    lua_pushnil(L);
    while (lua_next(L, idx)) {
        if (lua_iscfunction(L, -1)) {
            lua_Integer own = results;
            if (results == kWrapModuleResults)
                own = lua_type(L, -2) == LUA_TSTRING && std::string_view(lua_tostring(L, -2)) == "new"
                          ? kWrapModuleResults
                          : kPlainResults;
            WrapFunctionAt(L, -1, own);
            lua_pushvalue(L, -2);
            lua_insert(L, -2);
            lua_rawset(L, idx); // an existing key: allowed while traversing
        } else if (lua_type(L, -1) == LUA_TTABLE && depth > 0) {
            WrapTable(L, -1, depth - 1, results);
            lua_pop(L, 1);
        } else {
            lua_pop(L, 1);
        }
    }
}

// Calls the function below the `nargs` values on top with memory errors off; leaves its results,
// or the error value, and returns the status.
int CallWithoutMemoryErrors(lua_State* L, int nargs) {
    EnvState* env = EnvState::Of(L);
    const bool previous = env && env->raiseMemoryErrors;
    if (env) env->raiseMemoryErrors = false;
    const int status = lua_pcall(L, nargs, LUA_MULTRET, 0);
    if (env) env->raiseMemoryErrors = previous;
    return status;
}

// The wrapper: upvalue 1 the module's function, upvalue 2 its NativeResults. No C++ object lives
// in this frame, so the error it raises again crosses nothing.
int CallNative(lua_State* L) {
    const int nargs = lua_gettop(L);
    luaL_checkstack(L, 2, nullptr);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    if (CallWithoutMemoryErrors(L, nargs) != LUA_OK) return lua_error(L);
    const lua_Integer results = lua_tointeger(L, lua_upvalueindex(2));
    const int n = lua_gettop(L);
    for (int i = 1; i <= n && results != kPlainResults; ++i) {
        if (results == kWrapFunctionResults)
            WrapFunctionAt(L, i, kWrapFunctionResults);
        else if (lua_type(L, i) == LUA_TTABLE)
            WrapTable(L, i, 1, kWrapModuleResults);
    }
    return n;
}

// The preload entry of a native module: upvalue 1 its luaopen function, upvalue 2 its
// NativeResults. Opens it with memory errors off and wraps what it made.
int OpenNative(lua_State* L) {
    const int nargs = lua_gettop(L);
    // The registry's names before opening: the metatables added under new names are the module's.
    lua_newtable(L);
    const int before = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, LUA_REGISTRYINDEX)) {
        lua_pop(L, 1);
        if (lua_type(L, -1) != LUA_TSTRING) continue;
        lua_pushvalue(L, -1);
        lua_pushboolean(L, 1);
        lua_rawset(L, before);
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    for (int i = 1; i <= nargs; ++i)
        lua_pushvalue(L, i);
    if (CallWithoutMemoryErrors(L, nargs) != LUA_OK) return lua_error(L);
    lua_settop(L, before + 1); // the module
    const lua_Integer results = lua_tointeger(L, lua_upvalueindex(2));
    if (lua_type(L, -1) == LUA_TTABLE) WrapTable(L, -1, 2, results);
    lua_pushnil(L);
    while (lua_next(L, LUA_REGISTRYINDEX)) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TTABLE) {
            lua_pushvalue(L, -2);
            if (lua_rawget(L, before) == LUA_TNIL) WrapTable(L, -2, 1, kPlainResults);
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    return 1;
}

void PreloadNative(lua_State* L, int preload, const char* name, lua_CFunction open, lua_Integer results) {
    lua_pushcfunction(L, open);
    lua_pushinteger(L, results);
    lua_pushcclosure(L, &OpenNative, 2);
    lua_setfield(L, preload, name);
}

using Security::XXTEA;
using Text = std::string_view;

// In Lua bytes and text are both strings, so each operation has one form there.
Bytes Encrypt(Text data, Text key) { return XXTEA::Encrypt(data, key); }
std::string EncryptToBase64String(Text data, Text key) { return XXTEA::EncryptToBase64String(data, key); }
std::optional<Bytes> Decrypt(Text data, Text key) {
    return XXTEA::Decrypt(Bytes(data.begin(), data.end()), key);
}
std::optional<Bytes> DecryptBase64String(Text data, Text key) {
    return XXTEA::DecryptBase64String(data, key);
}
std::string DecryptToString(Text data, Text key) {
    return XXTEA::DecryptToString(Bytes(data.begin(), data.end()), key);
}
std::string DecryptBase64StringToString(Text data, Text key) {
    return XXTEA::DecryptBase64StringToString(data, key);
}

struct XXTEAFunction {
    const char* name;
    std::unique_ptr<Function> fn;
};

const std::vector<XXTEAFunction>& XXTEAFunctions() {
    static const std::vector<XXTEAFunction> fns = [] {
        std::vector<XXTEAFunction> v;
        v.push_back({"encrypt", MakeFunction("xxtea.encrypt", &Encrypt)});
        v.push_back(
            {"encryptToBase64String", MakeFunction("xxtea.encryptToBase64String", &EncryptToBase64String)});
        v.push_back({"decrypt", MakeFunction("xxtea.decrypt", &Decrypt)});
        v.push_back({"decryptBase64String", MakeFunction("xxtea.decryptBase64String", &DecryptBase64String)});
        v.push_back({"decryptToString", MakeFunction("xxtea.decryptToString", &DecryptToString)});
        v.push_back({"decryptBase64StringToString",
                     MakeFunction("xxtea.decryptBase64StringToString", &DecryptBase64StringToString)});
        return v;
    }();
    return fns;
}

int OpenXXTEA(lua_State* L) {
    const auto& fns = XXTEAFunctions();
    lua_createtable(L, 0, static_cast<int>(fns.size()));
    for (const XXTEAFunction& f : fns) {
        PushFunction(L, *f.fn);
        lua_setfield(L, -2, f.name);
    }
    return 1;
}

} // namespace

void RegisterXXTEA() {
    RegistrationSource source(__FILE__);
    Class<XXTEA>("Security.XXTEA")
        .Static("Encrypt", &Encrypt)
        .Static("EncryptToBase64String", &EncryptToBase64String)
        .Static("Decrypt", &Decrypt)
        .Static("DecryptBase64String", &DecryptBase64String)
        .Static("DecryptToString", &DecryptToString)
        .Static("DecryptBase64StringToString", &DecryptBase64StringToString);
}

void OpenModules(lua_State* L) {
    XXTEAFunctions(); // made before any Lua code can reach them
    luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_PRELOAD_TABLE);
    const int preload = lua_gettop(L);
    PreloadNative(L, preload, "cjson", &luaopen_cjson, kWrapModuleResults);
    PreloadNative(L, preload, "zlib", &luaopen_zlib, kWrapFunctionResults);
    PreloadNative(L, preload, "socket.core", &luaopen_socket_core, kPlainResults);
    // Ours: "socket" is Lua over the wrapped "socket.core"; xxtea runs through bound functions.
    const std::pair<const char*, lua_CFunction> modules[] = {
        {"socket", &OpenSocket}, {"xxtea", &OpenXXTEA}, {"pack", &luaopen_pack}};
    for (const auto& [name, open] : modules) {
        lua_pushcfunction(L, open);
        lua_setfield(L, preload, name);
    }
    lua_pop(L, 1);
}

} // namespace luabind::detail
