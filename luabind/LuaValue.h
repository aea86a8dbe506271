// LuaValue: any one Lua value held from C++.
//
// nil, booleans, numbers and strings are held by value; tables, functions, userdata and threads by
// a reference into their environment (released when the last copy goes, from any thread, like the
// handles). It is what "array of values" results (LuaValues) and opaque values passed through the
// framework are made of. Comparison is Lua's raw equality.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "luabind/Stack.h"
#include "luabind/detail/State.h"

namespace luabind {

class LuaValue;
const ClassInfo* ClassOf(const LuaValue& value);

namespace detail {
// A lua_State of this thread for converting values that need no environment (never closed
// before the thread ends; it holds nothing but the value being converted).
lua_State* ScratchState();
}

class LuaValue {
public:
    enum class Type {
        Nil,
        Boolean,
        Integer,
        Number,
        String,
        Table,
        Function,
        Userdata,
        Thread,
        LightUserdata
    };

    LuaValue() = default;
    LuaValue(std::nullptr_t) {}
    LuaValue(bool v) : type_(Type::Boolean), v_(v) {}
    template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool>) LuaValue(I v)
        : type_(Type::Integer), v_(static_cast<lua_Integer>(v)) {}
    LuaValue(double v) : type_(Type::Number), v_(v) {}
    LuaValue(float v) : LuaValue(static_cast<double>(v)) {}
    LuaValue(std::string v) : type_(Type::String), v_(std::move(v)) {}
    LuaValue(const char* v) : LuaValue(std::string(v)) {}
    LuaValue(const LuaTableHandle& t);
    LuaValue(const LuaFunctionHandle& f);

    Type GetType() const { return type_; }
    bool IsNil() const { return type_ == Type::Nil; }
    bool IsTable() const { return type_ == Type::Table; }
    bool IsFunction() const { return type_ == Type::Function; }
    // Lua's truth: everything but nil and false.
    bool Truthy() const {
        return !(type_ == Type::Nil || (type_ == Type::Boolean && std::get<bool>(v_) == false));
    }

    // Typed reads; they throw ConversionError when the value is of another type.
    bool AsBool() const;
    lua_Integer AsInteger() const; // an integer, or a float with an integral value
    double AsNumber() const;
    const std::string& AsString() const;
    LuaTableHandle AsTable() const;
    LuaFunctionHandle AsFunction() const;
    // Any conversion of Stack<T> (engine objects, value structures, lists ...).
    template <class T>
    T As() const;

    // The text Lua's tostring gives (it may run a __tostring metamethod).
    std::string ToString() const;

    // Pushes the value onto L, which must belong to the value's environment. [-0, +1]
    void Push(lua_State* L) const;
    // The value at idx of L. [-0, +0]
    static LuaValue FromStack(lua_State* L, int idx);

    friend bool operator==(const LuaValue& a, const LuaValue& b);

private:
    friend const ClassInfo* ClassOf(const LuaValue& value);
    Type type_ = Type::Nil;
    std::variant<std::monostate, bool, lua_Integer, double, std::string, std::shared_ptr<detail::LuaRef>> v_;

    lua_State* EnterRef() const; // main lua_State of a referenced value (checked)
};

template <class T>
T LuaValue::As() const {
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<U, LuaValue>) {
        return *this;
    } else if constexpr (std::is_same_v<U, bool>) {
        return AsBool();
    } else if constexpr (std::is_same_v<U, std::string>) {
        return AsString();
    } else {
        // Scalars and nil need no environment: they convert on this thread's scratch stack.
        lua_State* L =
            std::holds_alternative<std::shared_ptr<detail::LuaRef>>(v_) ? EnterRef() : detail::ScratchState();
        detail::StackGuard guard(L);
        Push(L);
        return Stack<U>::Get(L, -1);
    }
}

} // namespace luabind
