// Conversions between C++ values and Lua values.
//
// Stack<T> knows how to push a T onto the Lua stack and how to read one back:
//   static void Push(lua_State* L, const T& v);   [-0, +1]
//   static T    Get(lua_State* L, int idx);         [-0, +0]  throws ConversionError
//   static bool Is(lua_State* L, int idx);          [-0, +0]  the Lua-type test used to pick overloads
// Get and Is never raise Lua errors; Push raises none either.
//
// What converts:
//   bool                      boolean (nil reads as false)
//   integers                  integer; a float with an integral value reads too; range-checked
//   float, double             number
//                             (numbers read from numeric strings too, as in Lua's own libraries;
//                             Is, which picks overloads, wants a real number)
//   std::string, string_view  string (a number reads as its text); string_view lives as long as
//   const char*               the Lua value stays on the stack
//   Bytes                     string (any bytes)
//   enumerations              integer of the underlying type, range-checked
//   value structures          userdata holding a copy (IsValueType<T>: engine::Vector2/3/4, Color,
//                             Rect, Bounds, Quaternion), copied again when read
//   std::vector<T>            sequence table 1..n (Bytes, a vector of uint8_t, is a string)
//   std::optional<T>          nil or T
//   engine objects T*, Ref<T> userdata naming the object by instance id: one userdata per object,
//                             so == and table keys work; reading a destroyed one raises
//   std::shared_ptr<T>        userdata sharing ownership of a framework object of a registered
//                             class (T* and T& read it too); one userdata per object
//   LuaValue, LuaTableHandle, LuaFunctionHandle, std::function<R(A...)> (LuaFunctionHandle.h)
#pragma once

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"
#include "luabind/ClassRegistry.h"
#include "luabind/LuaError.h"
#include "luabind/detail/State.h"

namespace luabind {

using Bytes = std::vector<uint8_t>;

class LuaValue;
class LuaTableHandle;
class LuaFunctionHandle;
using LuaValues = std::vector<LuaValue>;

template <class T, class Enable = void>
struct Stack;

// Value structures: specialise as true_type for a copyable struct registered with Class<T>.
template <class T>
struct IsValueType : std::false_type {};
template <>
struct IsValueType<engine::Vector2> : std::true_type {};
template <>
struct IsValueType<engine::Vector3> : std::true_type {};
template <>
struct IsValueType<engine::Vector4> : std::true_type {};
template <>
struct IsValueType<engine::Color> : std::true_type {};
template <>
struct IsValueType<engine::Rect> : std::true_type {};
template <>
struct IsValueType<engine::Bounds> : std::true_type {};
template <>
struct IsValueType<engine::Quaternion> : std::true_type {};

template <class T>
inline constexpr bool kIsEngineObject = std::is_base_of_v<engine::Object, T>;
template <class T>
inline constexpr bool kIsSharedClass = std::is_class_v<T> && !kIsEngineObject<T> && !IsValueType<T>::value;

// Whether Stack<T> has a conversion.
template <class T>
concept Convertible = requires {
    sizeof(Stack<T>);
};

namespace detail {

// Header of every userdata the layer makes.
struct BoxHeader {
    const ClassInfo* cls;
};
struct ObjectBox {
    BoxHeader h;
    engine::InstanceId id;
    const engine::TypeInfo* type; // the object's own type (known after it died, for messages)
};
struct SharedBox {
    BoxHeader h;
    std::shared_ptr<void> owner;
    void* ptr; // the object, as a pointer to h.cls's type
};
template <class T>
struct ValueBox {
    BoxHeader h;
    T value;
};

[[noreturn]] void ThrowType(lua_State* L, int idx, std::string_view expected);
std::string TypeNameAt(lua_State* L, int idx);

// Our userdata at idx (its metatable must be the one made for its class), or null. [-0, +0]
const BoxHeader* ToBox(lua_State* L, int idx);

// Engine objects.
void PushObject(lua_State* L, engine::Object* object);
void PushDeadObject(lua_State* L, engine::InstanceId id); // the cached userdata, or nil
engine::Object* ToObject(lua_State* L, int idx, const engine::TypeInfo& want, bool nilAllowed);
bool IsObject(lua_State* L, int idx, const engine::TypeInfo& want);

// Shared objects.
const ClassInfo& ClassOfType(std::type_index type, const char* cppName);
void PushShared(lua_State* L, std::shared_ptr<void> owner, void* ptr, const ClassInfo& cls);
void* ToShared(lua_State* L, int idx, const ClassInfo& want, std::shared_ptr<void>* owner, bool nilAllowed);
bool IsShared(lua_State* L, int idx, const ClassInfo& want);

// Value structures: PushValueBox leaves a new userdata with the class metatable and returns the
// box memory (the caller constructs the box in it).
void* NewValueBox(lua_State* L, const ClassInfo& cls, size_t size);
void* ToValueBox(lua_State* L, int idx, const ClassInfo& want, size_t size);

template <class T>
const ClassInfo& ClassOf() {
    static const ClassInfo* cls = nullptr; // registrations never move
    if (!cls) cls = &ClassOfType(typeid(T), typeid(T).name());
    return *cls;
}

template <class T>
std::string IntegerName() {
    return std::string(std::is_signed_v<T> ? "int" : "uint") + std::to_string(sizeof(T) * 8);
}

} // namespace detail

// ---- scalars ---------------------------------------------------------------------------------

template <>
struct Stack<bool> {
    static void Push(lua_State* L, bool v) { lua_pushboolean(L, v); }
    static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TBOOLEAN; }
    static bool Get(lua_State* L, int idx) {
        int t = lua_type(L, idx);
        if (t != LUA_TBOOLEAN && t != LUA_TNIL) detail::ThrowType(L, idx, "boolean");
        return lua_toboolean(L, idx) != 0;
    }
};

template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) struct Stack<T> {
    static void Push(lua_State* L, T v) {
        if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(lua_Integer)) {
            if (v > static_cast<T>(std::numeric_limits<lua_Integer>::max())) {
                lua_pushnumber(L, static_cast<lua_Number>(v));
                return;
            }
        }
        lua_pushinteger(L, static_cast<lua_Integer>(v));
    }
    static bool Is(lua_State* L, int idx) {
        T out;
        return lua_type(L, idx) == LUA_TNUMBER && Read(L, idx, out) == 0;
    }
    static T Get(lua_State* L, int idx) {
        int isInteger = 0;
        lua_Integer i = lua_tointegerx(L, idx, &isInteger); // integers, integral floats, numeric strings
        if (isInteger && std::in_range<T>(i)) [[likely]]
            return static_cast<T>(i);
        T out;
        switch (Read(L, idx, out)) {
        case 0:
            return out;
        case 1:
            detail::ThrowType(L, idx, "number");
        case 2:
            throw ConversionError("number has no integer representation");
        default:
            throw ConversionError("number out of range for " + detail::IntegerName<T>());
        }
    }

private:
    // 0: read; 1: not a number; 2: not integral; 3: out of range.
    static int Read(lua_State* L, int idx, T& out) {
        int isNumber = 0;
        lua_Number d = lua_tonumberx(L, idx, &isNumber);
        if (!isNumber) return 1;
        if (lua_isinteger(L, idx)) {
            lua_Integer i = lua_tointeger(L, idx);
            if (!std::in_range<T>(i)) return 3;
            out = static_cast<T>(i);
            return 0;
        }
        if (!std::isfinite(d) || std::floor(d) != d) return std::isinf(d) ? 3 : 2;
        // Compare in double against the exact powers of two that bound the 64-bit types.
        if constexpr (std::is_unsigned_v<T>) {
            if (d < 0 || d >= 18446744073709551616.0) return 3;
            uint64_t u = static_cast<uint64_t>(d);
            if (!std::in_range<T>(u)) return 3;
            out = static_cast<T>(u);
        } else {
            if (d < -9223372036854775808.0 || d >= 9223372036854775808.0) return 3;
            int64_t s = static_cast<int64_t>(d);
            if (!std::in_range<T>(s)) return 3;
            out = static_cast<T>(s);
        }
        return 0;
    }
};

template <class T>
requires std::is_floating_point_v<T>
struct Stack<T> {
    static void Push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
    static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TNUMBER; }
    static T Get(lua_State* L, int idx) {
        int isNumber = 0;
        lua_Number d = lua_tonumberx(L, idx, &isNumber); // numbers and numeric strings
        if (!isNumber) [[unlikely]]
            detail::ThrowType(L, idx, "number");
        if constexpr (sizeof(T) < sizeof(lua_Number)) {
            // Out-of-range doubles become infinities, as the hardware would make them.
            if (d > std::numeric_limits<T>::max()) return std::numeric_limits<T>::infinity();
            if (d < std::numeric_limits<T>::lowest()) return -std::numeric_limits<T>::infinity();
        }
        return static_cast<T>(d);
    }
};

template <class E>
requires std::is_enum_v<E>
struct Stack<E> {
    using U = std::underlying_type_t<E>;
    static void Push(lua_State* L, E v) { Stack<U>::Push(L, static_cast<U>(v)); }
    static bool Is(lua_State* L, int idx) { return Stack<U>::Is(L, idx); }
    static E Get(lua_State* L, int idx) { return static_cast<E>(Stack<U>::Get(L, idx)); }
};

template <>
struct Stack<std::string_view> {
    static void Push(lua_State* L, std::string_view v) { lua_pushlstring(L, v.data(), v.size()); }
    static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING; }
    static std::string_view Get(lua_State* L, int idx) {
        int t = lua_type(L, idx);
        if (t != LUA_TSTRING && t != LUA_TNUMBER) detail::ThrowType(L, idx, "string");
        size_t len = 0;
        const char* s = lua_tolstring(L, idx, &len);
        return {s, len};
    }
};

template <>
struct Stack<std::string> {
    static void Push(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
    static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING; }
    static std::string Get(lua_State* L, int idx) {
        return std::string(Stack<std::string_view>::Get(L, idx));
    }
};

template <>
struct Stack<const char*> {
    static void Push(lua_State* L, const char* v) {
        if (v)
            lua_pushstring(L, v);
        else
            lua_pushnil(L);
    }
    static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING || lua_isnil(L, idx); }
    static const char* Get(lua_State* L, int idx) {
        if (lua_isnoneornil(L, idx)) return nullptr;
        return Stack<std::string_view>::Get(L, idx).data();
    }
};

template <size_t N>
struct Stack<char[N]> {
    static void Push(lua_State* L, const char (&v)[N]) { lua_pushstring(L, v); }
};

template <>
struct Stack<Bytes> {
    static void Push(lua_State* L, const Bytes& v) {
        lua_pushlstring(L, reinterpret_cast<const char*>(v.data()), v.size());
    }
    static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING; }
    static Bytes Get(lua_State* L, int idx) {
        if (lua_type(L, idx) != LUA_TSTRING) detail::ThrowType(L, idx, "string");
        size_t len = 0;
        const char* s = lua_tolstring(L, idx, &len);
        return Bytes(reinterpret_cast<const uint8_t*>(s), reinterpret_cast<const uint8_t*>(s) + len);
    }
};

template <>
struct Stack<std::nullptr_t> {
    static void Push(lua_State* L, std::nullptr_t) { lua_pushnil(L); }
    static bool Is(lua_State* L, int idx) { return lua_isnoneornil(L, idx); }
    static std::nullptr_t Get(lua_State*, int) { return nullptr; }
};

// ---- containers ------------------------------------------------------------------------------

template <class T>
struct Stack<std::optional<T>> {
    static void Push(lua_State* L, const std::optional<T>& v) {
        if (v)
            Stack<T>::Push(L, *v);
        else
            lua_pushnil(L);
    }
    static bool Is(lua_State* L, int idx) { return lua_isnoneornil(L, idx) || Stack<T>::Is(L, idx); }
    static std::optional<T> Get(lua_State* L, int idx) {
        if (lua_isnoneornil(L, idx)) return std::nullopt;
        return Stack<T>::Get(L, idx);
    }
};

template <class T>
requires(!std::is_same_v<T, uint8_t>) struct Stack<std::vector<T>> {
    static void Push(lua_State* L, const std::vector<T>& v) {
        detail::CheckStack(L, 3);
        lua_createtable(L, static_cast<int>(std::min<size_t>(v.size(), INT32_MAX)), 0);
        lua_Integer i = 1;
        for (const T& item : v) {
            Stack<T>::Push(L, item);
            lua_rawseti(L, -2, i++);
        }
    }
    static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TTABLE; }
    static std::vector<T> Get(lua_State* L, int idx) {
        if (lua_type(L, idx) != LUA_TTABLE) detail::ThrowType(L, idx, "table");
        idx = lua_absindex(L, idx);
        detail::CheckStack(L, 3);
        lua_Unsigned n = lua_rawlen(L, idx);
        std::vector<T> out;
        out.reserve(static_cast<size_t>(std::min<lua_Unsigned>(n, 1u << 20)));
        for (lua_Unsigned i = 1; i <= n; ++i) {
            lua_rawgeti(L, idx, static_cast<lua_Integer>(i));
            try {
                out.push_back(Stack<T>::Get(L, -1));
            } catch (const ConversionError& e) {
                lua_pop(L, 1);
                throw ConversionError("element " + std::to_string(i) + ": " + e.what());
            }
            lua_pop(L, 1);
        }
        return out;
    }
};

// ---- engine objects --------------------------------------------------------------------------

template <class T>
requires kIsEngineObject<T>
struct Stack<T*> {
    static void Push(lua_State* L, T* v) { detail::PushObject(L, const_cast<std::remove_const_t<T>*>(v)); }
    static bool Is(lua_State* L, int idx) {
        return lua_isnoneornil(L, idx) || detail::IsObject(L, idx, T::StaticType());
    }
    static T* Get(lua_State* L, int idx) {
        return static_cast<T*>(detail::ToObject(L, idx, std::remove_const_t<T>::StaticType(), true));
    }
};

template <class T>
requires kIsEngineObject<T>
struct Stack<engine::Ref<T>> {
    static void Push(lua_State* L, const engine::Ref<T>& v) {
        if (T* p = v.Get())
            detail::PushObject(L, p);
        else if (v.IsSet())
            detail::PushDeadObject(L, v.Id());
        else
            lua_pushnil(L);
    }
    static bool Is(lua_State* L, int idx) { return Stack<T*>::Is(L, idx); }
    static engine::Ref<T> Get(lua_State* L, int idx) { return engine::Ref<T>(Stack<T*>::Get(L, idx)); }
};

// ---- framework objects (shared ownership) ----------------------------------------------------

template <class T>
requires kIsSharedClass<T>
struct Stack<std::shared_ptr<T>> {
    using U = std::remove_const_t<T>;
    static void Push(lua_State* L, const std::shared_ptr<T>& v) {
        if (!v) {
            lua_pushnil(L);
            return;
        }
        U* p = const_cast<U*>(v.get());
        if constexpr (std::is_polymorphic_v<U>) {
            // The most derived registered class, when the dynamic type itself is registered.
            if (const ClassInfo* dyn = FindClass(std::type_index(typeid(*p)));
                dyn && dyn->type != typeid(U)) {
                detail::PushShared(L, std::const_pointer_cast<U>(v), dynamic_cast<void*>(p), *dyn);
                return;
            }
        }
        detail::PushShared(L, std::const_pointer_cast<U>(v), p, detail::ClassOf<U>());
    }
    static bool Is(lua_State* L, int idx) {
        return lua_isnoneornil(L, idx) || detail::IsShared(L, idx, detail::ClassOf<U>());
    }
    static std::shared_ptr<T> Get(lua_State* L, int idx) {
        std::shared_ptr<void> owner;
        void* p = detail::ToShared(L, idx, detail::ClassOf<U>(), &owner, true);
        if (!p) return nullptr;
        return std::shared_ptr<T>(owner, static_cast<U*>(p));
    }
};

template <class T>
requires kIsSharedClass<T>
struct Stack<T*> {
    using U = std::remove_const_t<T>;
    // Pushing a bare pointer would leave Lua holding an object it does not own: push a shared_ptr.
    static bool Is(lua_State* L, int idx) { return Stack<std::shared_ptr<U>>::Is(L, idx); }
    static T* Get(lua_State* L, int idx) {
        return static_cast<U*>(detail::ToShared(L, idx, detail::ClassOf<U>(), nullptr, true));
    }
};

// ---- value structures ------------------------------------------------------------------------

template <class T>
requires IsValueType<T>::value struct Stack<T> {
    static_assert(alignof(detail::ValueBox<T>) <= alignof(lua_Number),
                  "value type too strictly aligned for a userdata");
    static void Push(lua_State* L, const T& v) {
        void* mem = detail::NewValueBox(L, detail::ClassOf<T>(), sizeof(detail::ValueBox<T>));
        new (mem) detail::ValueBox<T>{{&detail::ClassOf<T>()}, v};
    }
    static bool Is(lua_State* L, int idx) { return Ptr(L, idx) != nullptr; }
    static T Get(lua_State* L, int idx) {
        if (T* p = Ptr(L, idx)) return *p;
        detail::ThrowType(L, idx, detail::ClassOf<T>().fullName);
    }
    // The value inside the userdata at idx (null when it is not one), for methods that change it.
    static T* Ptr(lua_State* L, int idx) {
        void* box = detail::ToValueBox(L, idx, detail::ClassOf<T>(), sizeof(detail::ValueBox<T>));
        return box ? &static_cast<detail::ValueBox<T>*>(box)->value : nullptr;
    }
};

// ---- Lua values and handles (defined in LuaValue.cpp, and inline in LuaTableHandle.h and
//      LuaFunctionHandle.h for the handles pushed on every call)

template <>
struct Stack<LuaValue> {
    static void Push(lua_State* L, const LuaValue& v);
    static bool Is(lua_State*, int) { return true; }
    static LuaValue Get(lua_State* L, int idx);
};

template <>
struct Stack<LuaTableHandle> {
    static void Push(lua_State* L, const LuaTableHandle& v);
    static bool Is(lua_State* L, int idx) { return lua_istable(L, idx) || lua_isnoneornil(L, idx); }
    static LuaTableHandle Get(lua_State* L, int idx);
};

template <>
struct Stack<LuaFunctionHandle> {
    static void Push(lua_State* L, const LuaFunctionHandle& v);
    static bool Is(lua_State* L, int idx) { return lua_isfunction(L, idx) || lua_isnoneornil(L, idx); }
    static LuaFunctionHandle Get(lua_State* L, int idx);
};

// Pushes any convertible value. [-0, +1]
template <class T>
void Push(lua_State* L, const T& v) {
    Stack<std::remove_cvref_t<T>>::Push(L, v);
}
inline void Push(lua_State* L, const char* v) { Stack<const char*>::Push(L, v); }

} // namespace luabind
