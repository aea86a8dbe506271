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

namespace luabind::detail {

namespace {

#include "luabind/SocketLua.inc"

// "socket": the lua-socket package's socket.lua over "socket.core".
int OpenSocket(lua_State* L) {
    if (luaL_loadbufferx(L, kSocketLua, sizeof(kSocketLua) - 1, "=socket.lua", "t") != LUA_OK) return lua_error(L);
    lua_pushstring(L, "socket");
    lua_call(L, 1, 1);
    return 1;
}

using Security::XXTEA;
using Text = std::string_view;

// In Lua bytes and text are both strings, so each operation has one form there.
Bytes Encrypt(Text data, Text key) { return XXTEA::Encrypt(data, key); }
std::string EncryptToBase64String(Text data, Text key) { return XXTEA::EncryptToBase64String(data, key); }
std::optional<Bytes> Decrypt(Text data, Text key) { return XXTEA::Decrypt(Bytes(data.begin(), data.end()), key); }
std::optional<Bytes> DecryptBase64String(Text data, Text key) { return XXTEA::DecryptBase64String(data, key); }
std::string DecryptToString(Text data, Text key) { return XXTEA::DecryptToString(Bytes(data.begin(), data.end()), key); }
std::string DecryptBase64StringToString(Text data, Text key) { return XXTEA::DecryptBase64StringToString(data, key); }

struct XXTEAFunction {
    const char* name;
    std::unique_ptr<Function> fn;
};

const std::vector<XXTEAFunction>& XXTEAFunctions() {
    static const std::vector<XXTEAFunction> fns = [] {
        std::vector<XXTEAFunction> v;
        v.push_back({"encrypt", MakeFunction("xxtea.encrypt", &Encrypt)});
        v.push_back({"encryptToBase64String", MakeFunction("xxtea.encryptToBase64String", &EncryptToBase64String)});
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

}  // namespace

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
    XXTEAFunctions();  // made before any Lua code can reach them
    luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_PRELOAD_TABLE);
    const std::pair<const char*, lua_CFunction> modules[] = {
        {"cjson", &luaopen_cjson},     {"zlib", &luaopen_zlib},   {"socket.core", &luaopen_socket_core},
        {"socket", &OpenSocket},       {"xxtea", &OpenXXTEA},     {"pack", &luaopen_pack},
    };
    for (const auto& [name, open] : modules) {
        lua_pushcfunction(L, open);
        lua_setfield(L, -2, name);
    }
    lua_pop(L, 1);
}

}  // namespace luabind::detail
