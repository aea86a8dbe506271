#include "luabind/detail/Invoke.h"

#include "luabind/detail/State.h"

#include <exception>

namespace luabind::detail {

namespace {

// The overload taking this many arguments; among several, the first whose Lua types match. A
// single one by count is taken as it is, so that its conversions report the bad argument.
const Overload& Select(lua_State* L, const Function& f) {
    int n = lua_gettop(L);
    const Overload* byCount = nullptr;
    int count = 0;
    for (const Overload& o : f.overloads) {
        if (o.luaArgs != n) continue;
        byCount = &o;
        ++count;
    }
    if (count == 1) return *byCount;
    for (const Overload& o : f.overloads)
        if (o.luaArgs == n && o.match(L)) return o;
    std::string got;
    for (int i = f.isMethod ? 2 : 1; i <= n; ++i)
        got += (got.empty() ? "" : ", ") + TypeNameAt(L, i);
    throw std::runtime_error("no overload of '" + f.name + "' takes (" + got + ")");
}

int PushArgError(lua_State* L, const Function& f, int index, const char* message) noexcept {
    std::string text;
    try {
        if (f.isMethod && index == 1)
            text = "bad self for '" + f.name + "' (" + message + ")";
        else
            text = "bad argument #" + std::to_string(f.isMethod ? index - 1 : index) + " to '" + f.name +
                   "' (" + message + ")";
    } catch (...) {
        return PushError(L, message);
    }
    return PushError(L, text.c_str());
}

} // namespace

int PushError(lua_State* L, const char* message) noexcept {
    ForgetReraise(L);
    luaL_where(L, 1);
    lua_pushstring(L, message);
    lua_concat(L, 2);
    return -1;
}

int Dispatch(lua_State* L, const Function& f) noexcept {
    MemoryErrorScope noRaise(EnvState::Of(L), false); // C++ frames are live until it returns
    try {
        if (f.overloads.empty()) throw std::logic_error("'" + f.name + "' has no body");
        const Overload& o = f.overloads.size() == 1 ? f.overloads.front() : Select(L, f);
        return o.invoke(L, o);
    } catch (const ArgError& e) {
        return PushArgError(L, f, e.index, e.what());
    } catch (const LuaError& e) {
        // A nested call into Lua failed: its value goes on as it was (a string already says where).
        return PushLuaError(L, e);
    } catch (const std::exception& e) {
        return PushError(L, e.what());
    } catch (...) {
        return PushError(L, "unknown C++ exception");
    }
}

int CallFunction(lua_State* L) {
    const auto* f = static_cast<const Function*>(lua_touserdata(L, lua_upvalueindex(1)));
    int n = Dispatch(L, *f);
    if (n < 0) return lua_error(L); // no C++ frame of ours is left below this point
    return n;
}

void PushFunction(lua_State* L, const Function& f) {
    if (f.raw) {
        lua_pushcfunction(L, f.raw);
        return;
    }
    lua_pushlightuserdata(L, const_cast<Function*>(&f));
    lua_pushcclosure(L, &CallFunction, 1);
}

} // namespace luabind::detail
