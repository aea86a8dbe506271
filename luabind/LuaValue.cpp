#include "luabind/LuaValue.h"

#include "luabind/LuaFunctionHandle.h"
#include "luabind/LuaTableHandle.h"

#include <cmath>

namespace luabind {

namespace detail {

lua_State* ScratchState() {
    struct Holder {
        lua_State* L = luaL_newstate();
        Holder() {
            if (L) *static_cast<EnvState**>(lua_getextraspace(L)) = nullptr; // no environment
        }
        ~Holder() {
            if (L) lua_close(L);
        }
    };
    thread_local Holder holder;
    if (!holder.L) throw std::bad_alloc();
    return holder.L;
}

} // namespace detail

LuaValue::LuaValue(const LuaTableHandle& t) {
    if (t.IsNull()) return;
    type_ = Type::Table;
    v_ = t.ref_;
}

LuaValue::LuaValue(const LuaFunctionHandle& f) {
    if (f.IsNull()) return;
    type_ = Type::Function;
    v_ = f.ref_;
}

bool LuaValue::AsBool() const {
    if (type_ == Type::Boolean) return std::get<bool>(v_);
    if (type_ == Type::Nil) return false;
    throw ConversionError("boolean expected");
}

lua_Integer LuaValue::AsInteger() const {
    if (type_ == Type::Integer) return std::get<lua_Integer>(v_);
    if (type_ == Type::Number) {
        double d = std::get<double>(v_);
        if (std::floor(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return static_cast<lua_Integer>(d);
        throw ConversionError("number has no integer representation");
    }
    throw ConversionError("number expected");
}

double LuaValue::AsNumber() const {
    if (type_ == Type::Number) return std::get<double>(v_);
    if (type_ == Type::Integer) return static_cast<double>(std::get<lua_Integer>(v_));
    throw ConversionError("number expected");
}

const std::string& LuaValue::AsString() const {
    if (type_ == Type::String) return std::get<std::string>(v_);
    throw ConversionError("string expected");
}

LuaTableHandle LuaValue::AsTable() const {
    if (type_ == Type::Nil) return {};
    if (type_ != Type::Table) throw ConversionError("table expected");
    return LuaTableHandle(std::get<std::shared_ptr<detail::LuaRef>>(v_));
}

LuaFunctionHandle LuaValue::AsFunction() const {
    if (type_ == Type::Nil) return {};
    if (type_ != Type::Function) throw ConversionError("function expected");
    return LuaFunctionHandle(std::get<std::shared_ptr<detail::LuaRef>>(v_));
}

std::string LuaValue::ToString() const {
    switch (type_) {
    case Type::Nil:
        return "nil";
    case Type::Boolean:
        return std::get<bool>(v_) ? "true" : "false";
    case Type::String:
        return std::get<std::string>(v_);
    default:
        break;
    }
    lua_State* L =
        std::holds_alternative<std::shared_ptr<detail::LuaRef>>(v_) ? EnterRef() : detail::ScratchState();
    detail::StackGuard guard(L);
    detail::CheckStack(L, 3);
    int handler = lua_gettop(L) + 1;
    lua_pushcfunction(L, &detail::MessageHandler);
    lua_pushcfunction(L, &detail::ToStringField);
    Push(L);
    detail::PCall(L, handler, 1, 1);
    size_t len = 0;
    const char* s = lua_tolstring(L, -1, &len);
    return std::string(s, len);
}

lua_State* LuaValue::EnterRef() const { return detail::Enter(std::get<std::shared_ptr<detail::LuaRef>>(v_)); }

void LuaValue::Push(lua_State* L) const {
    switch (type_) {
    case Type::Nil:
        lua_pushnil(L);
        return;
    case Type::Boolean:
        lua_pushboolean(L, std::get<bool>(v_));
        return;
    case Type::Integer:
        lua_pushinteger(L, std::get<lua_Integer>(v_));
        return;
    case Type::Number:
        lua_pushnumber(L, std::get<double>(v_));
        return;
    case Type::String: {
        const std::string& s = std::get<std::string>(v_);
        lua_pushlstring(L, s.data(), s.size());
        return;
    }
    default: {
        detail::PushChecked(L, std::get<std::shared_ptr<detail::LuaRef>>(v_));
        return;
    }
    }
}

LuaValue LuaValue::FromStack(lua_State* L, int idx) {
    LuaValue v;
    switch (lua_type(L, idx)) {
    case LUA_TNONE:
    case LUA_TNIL:
        return v;
    case LUA_TBOOLEAN:
        return LuaValue(lua_toboolean(L, idx) != 0);
    case LUA_TNUMBER:
        if (lua_isinteger(L, idx)) return LuaValue(static_cast<lua_Integer>(lua_tointeger(L, idx)));
        return LuaValue(static_cast<double>(lua_tonumber(L, idx)));
    case LUA_TSTRING: {
        size_t len = 0;
        const char* s = lua_tolstring(L, idx, &len);
        return LuaValue(std::string(s, len));
    }
    case LUA_TTABLE:
        v.type_ = Type::Table;
        break;
    case LUA_TFUNCTION:
        v.type_ = Type::Function;
        break;
    case LUA_TUSERDATA:
        v.type_ = Type::Userdata;
        break;
    case LUA_TTHREAD:
        v.type_ = Type::Thread;
        break;
    case LUA_TLIGHTUSERDATA:
        v.type_ = Type::LightUserdata;
        break;
    default:
        return v;
    }
    v.v_ = detail::MakeRef(L, idx);
    return v;
}

bool operator==(const LuaValue& a, const LuaValue& b) {
    using T = LuaValue::Type;
    bool aNum = a.type_ == T::Integer || a.type_ == T::Number;
    bool bNum = b.type_ == T::Integer || b.type_ == T::Number;
    if (aNum && bNum) {
        if (a.type_ == T::Integer && b.type_ == T::Integer)
            return std::get<lua_Integer>(a.v_) == std::get<lua_Integer>(b.v_);
        // Lua compares an integer and a float by their mathematical values.
        lua_State* L = detail::ScratchState();
        a.Push(L);
        b.Push(L);
        bool eq = lua_rawequal(L, -1, -2) != 0;
        lua_pop(L, 2);
        return eq;
    }
    if (a.type_ != b.type_) return false;
    switch (a.type_) {
    case T::Nil:
        return true;
    case T::Boolean:
        return std::get<bool>(a.v_) == std::get<bool>(b.v_);
    case T::String:
        return std::get<std::string>(a.v_) == std::get<std::string>(b.v_);
    default:
        break;
    }
    const auto& ra = std::get<std::shared_ptr<detail::LuaRef>>(a.v_);
    const auto& rb = std::get<std::shared_ptr<detail::LuaRef>>(b.v_);
    if (ra == rb) return true;
    if (ra->env != rb->env || !ra->env->alive.load() || !ra->env->OnMainThread() || ra->ref == LUA_NOREF ||
        rb->ref == LUA_NOREF)
        return false;
    lua_State* L = ra->env->L;
    detail::PushRef(L, *ra);
    detail::PushRef(L, *rb);
    bool eq = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return eq;
}

void Stack<LuaValue>::Push(lua_State* L, const LuaValue& v) { v.Push(L); }
LuaValue Stack<LuaValue>::Get(lua_State* L, int idx) { return LuaValue::FromStack(L, idx); }

} // namespace luabind
