// Internal: the machinery of LuaBehaviour's value injection. The wrapper interface and its one
// implementation per type (LuaBehaviour::IObjWrap, LuaBehaviour::ObjWrap<T>), the JSON form of
// each wrappable type (injection::Form<T>) and how a wrapped value crosses to Lua
// (injection::LuaForm<T>). LuaBehaviour.h describes the forms; JsonToValue, wrapTypeDict and the
// run-time wrappers of object types are in Injection.cpp.
//
// The JSON side is exercised on its own through LuaBehaviour::JsonToValue(json, type name), which
// needs no Lua environment; the Lua side (Push, SetFromLua) needs one.
#pragma once

#include "engine/JsonExcerpt.h"
#include "engine/JsonNumber.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "lua/LuaBehaviour.h"
#include "luabind/LuaValue.h"
#include "luabind/Stack.h"

#include <any>
#include <cmath>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

class LuaBehaviour::IObjWrap {
public:
    virtual ~IObjWrap() = default;
    virtual std::any GetObj() const = 0;
    // `obj` must hold the wrapper's type (std::bad_any_cast otherwise).
    virtual void SetObj(const std::any& obj) = 0;

    // The wrapper as JSON text, {"obj": ...}.
    virtual std::string ToJson() const = 0;
    // Reads {"obj": ...}; a missing "obj" leaves the default value. Throws std::invalid_argument
    // for text that is not such an object or a member of the wrong form.
    virtual void FromJson(const std::string& json) = 0;
    // The wrapped value as Lua sees it. [-0, +1]
    virtual void Push(lua_State* L) const = 0;
    // Stores a Lua value of the wrapper's type; throws when it is of another type.
    virtual void SetFromLua(const luabind::LuaValue& value) = 0;
};

// A host type named by Lua: its class table's full name, or a type name given as text. Throws
// std::invalid_argument for anything else.
std::string HostTypeName(const luabind::LuaValue& type);

namespace luabind {
// A wrapped value returned to Lua as the value it holds (nil for none).
template <>
struct Stack<std::unique_ptr<LuaBehaviour::IObjWrap>> {
    static void Push(lua_State* L, const std::unique_ptr<LuaBehaviour::IObjWrap>& w) {
        if (w)
            w->Push(L);
        else
            lua_pushnil(L);
    }
    static bool Is(lua_State*, int) { return false; }
};
} // namespace luabind

// ---- the injection JSON forms ----------------------------------------------------------------

namespace injection {

using nlohmann::json;

// JSON and Lua forms of one wrappable type.
template <class T, class Enable = void>
struct Form;

// Numbers are read by the engine's rules for JSON from outside (engine/JsonNumber.h), the ones its
// object trees are read by: an integer type takes a whole number in its range (1.0 counts, 1.5 is
// refused rather than cut off), an enumeration one of its named values, a float type a number
// within its finite range.
template <class T>
T IntegerFrom(const json& j) {
    if (std::optional<T> v = engine::IntegerFromJson<T>(j)) return *v;
    if (engine::IntegerFromJson<T>(j, engine::JsonFraction::CutOff))
        throw std::invalid_argument("JSON number is not a whole number: " + engine::JsonExcerpt(j));
    throw std::invalid_argument("JSON number out of range: " + engine::JsonExcerpt(j));
}

template <class T>
requires(std::is_arithmetic_v<T> || std::is_same_v<T, std::string>) struct Form<T> {
    static json Write(const T& v) {
        if constexpr (std::is_floating_point_v<T>) {
            // JSON has no NaN or infinity (a writer would put null, which reads back as nothing).
            if (!std::isfinite(v))
                throw std::invalid_argument("ValueToJson: " +
                                            std::string(std::isnan(v) ? "NaN"
                                                        : v > 0       ? "inf"
                                                                      : "-inf") +
                                            " has no JSON form");
        }
        return v;
    }
    static void Read(T& v, const json& j) {
        bool ok = std::is_same_v<T, bool>          ? j.is_boolean()
                  : std::is_same_v<T, std::string> ? j.is_string()
                                                   : j.is_number();
        if (!ok) throw std::invalid_argument("unexpected JSON value " + engine::JsonExcerpt(j));
        if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
            v = IntegerFrom<T>(j);
        } else if constexpr (std::is_floating_point_v<T>) {
            std::optional<T> f = engine::FloatFromJson<T>(j);
            if (!f) throw std::invalid_argument("JSON number out of range: " + engine::JsonExcerpt(j));
            v = *f;
        } else {
            v = j.get<T>();
        }
    }
};

template <class T>
requires std::is_enum_v<T>
struct Form<T> {
    using U = std::underlying_type_t<T>;
    static json Write(const T& v) { return static_cast<U>(v); }
    static void Read(T& v, const json& j) {
        U u{};
        Form<U>::Read(u, j); // a whole number the underlying type holds
        std::optional<T> e = engine::EnumeratorFromJson<T>(j);
        if (!e)
            throw std::invalid_argument("JSON number is no value of the enumeration: " +
                                        engine::JsonExcerpt(j));
        v = *e;
    }
};

// A structure of named float members.
template <class T>
struct FloatMembers {
    using Member = float T::*;
    static json Write(const T& v, std::initializer_list<std::pair<const char*, Member>> members) {
        json out = json::object();
        for (const auto& [name, m] : members)
            out[name] = Form<float>::Write(v.*m);
        return out;
    }
    static void Read(T& v, const json& j, std::initializer_list<std::pair<const char*, Member>> members) {
        if (!j.is_object()) throw std::invalid_argument("expected an object, got " + engine::JsonExcerpt(j));
        for (const auto& [name, m] : members)
            if (auto it = j.find(name); it != j.end()) Form<float>::Read(v.*m, *it);
    }
};

#define TOLVIK_FLOAT_FORM(T, ...)                                                                            \
    template <>                                                                                              \
    struct Form<T> {                                                                                         \
        static json Write(const T& v) { return FloatMembers<T>::Write(v, {__VA_ARGS__}); }                   \
        static void Read(T& v, const json& j) { FloatMembers<T>::Read(v, j, {__VA_ARGS__}); }                \
    };
TOLVIK_FLOAT_FORM(engine::Vector2, {"x", &engine::Vector2::x}, {"y", &engine::Vector2::y})
TOLVIK_FLOAT_FORM(engine::Vector3, {"x", &engine::Vector3::x}, {"y", &engine::Vector3::y},
                  {"z", &engine::Vector3::z})
TOLVIK_FLOAT_FORM(engine::Vector4, {"x", &engine::Vector4::x}, {"y", &engine::Vector4::y},
                  {"z", &engine::Vector4::z}, {"w", &engine::Vector4::w})
TOLVIK_FLOAT_FORM(engine::Color, {"r", &engine::Color::r}, {"g", &engine::Color::g}, {"b", &engine::Color::b},
                  {"a", &engine::Color::a})
TOLVIK_FLOAT_FORM(engine::Rect, {"x", &engine::Rect::x}, {"y", &engine::Rect::y},
                  {"width", &engine::Rect::width}, {"height", &engine::Rect::height})
#undef TOLVIK_FLOAT_FORM

template <>
struct Form<engine::Bounds> {
    static json Write(const engine::Bounds& v) {
        return {{"center", Form<engine::Vector3>::Write(v.center)},
                {"extents", Form<engine::Vector3>::Write(v.extents)}};
    }
    static void Read(engine::Bounds& v, const json& j) {
        if (!j.is_object()) throw std::invalid_argument("expected an object, got " + engine::JsonExcerpt(j));
        if (auto it = j.find("center"); it != j.end()) Form<engine::Vector3>::Read(v.center, *it);
        if (auto it = j.find("extents"); it != j.end()) Form<engine::Vector3>::Read(v.extents, *it);
    }
};

template <>
struct Form<StringAndColor> {
    static json Write(const StringAndColor& v) {
        return {{"s", v.s}, {"c", Form<engine::Color>::Write(v.c)}};
    }
    static void Read(StringAndColor& v, const json& j) {
        if (!j.is_object()) throw std::invalid_argument("expected an object, got " + engine::JsonExcerpt(j));
        if (auto it = j.find("s"); it != j.end()) Form<std::string>::Read(v.s, *it);
        if (auto it = j.find("c"); it != j.end()) Form<engine::Color>::Read(v.c, *it);
    }
};

// An engine object by instance id; null for none (or one that is gone).
template <>
struct Form<engine::Ref<engine::Object>> {
    static json Write(const engine::Ref<engine::Object>& v) {
        return v.Get() ? json{{"instanceID", v.Id()}} : json(nullptr);
    }
    static void Read(engine::Ref<engine::Object>& v, const json& j) {
        if (j.is_null()) {
            v = nullptr;
            return;
        }
        const std::optional<engine::InstanceId> id =
            j.is_object() && j.contains("instanceID")
                ? engine::IntegerFromJson<engine::InstanceId>(j["instanceID"])
                : std::nullopt;
        if (!id)
            throw std::invalid_argument("expected {\"instanceID\": id} or null, got " +
                                        engine::JsonExcerpt(j));
        v = engine::ObjectDB::Find(*id);
    }
};

template <class T>
struct Form<std::vector<T>> {
    static json Write(const std::vector<T>& v) {
        json out = json::array();
        for (const T& e : v)
            out.push_back(Form<T>::Write(e));
        return out;
    }
    static void Read(std::vector<T>& v, const json& j) {
        if (!j.is_array()) throw std::invalid_argument("expected an array, got " + engine::JsonExcerpt(j));
        v.assign(j.size(), T{});
        for (size_t i = 0; i < j.size(); ++i)
            Form<T>::Read(v[i], j[i]);
    }
};

// How a wrapped value crosses to Lua: by the binding layer's own conversion, except for the
// framework object StringAndColor (a shared copy).
// The values are never nested more than a few levels ({"obj": [{"r": 1, ...}]}).
inline constexpr int kMaxValueDepth = 64;

// Parses the text of a wrapped value: a JSON object nested at most kMaxValueDepth levels. Throws
// std::invalid_argument otherwise, naming only the start of the text.
json ParseValueText(const std::string& text);

template <class T>
struct LuaForm {
    static void Push(lua_State* L, const T& v) { luabind::Push(L, v); }
    static T Read(const luabind::LuaValue& v) { return v.As<T>(); }
};
template <>
struct LuaForm<StringAndColor> {
    static void Push(lua_State* L, const StringAndColor& v) {
        luabind::Push(L, std::make_shared<StringAndColor>(v));
    }
    static StringAndColor Read(const luabind::LuaValue& v) {
        auto p = v.As<std::shared_ptr<StringAndColor>>();
        if (!p) throw std::invalid_argument("a StringAndColor expected");
        return *p;
    }
};

} // namespace injection

template <class T>
class LuaBehaviour::ObjWrap : public LuaBehaviour::IObjWrap {
public:
    T obj{};

    ObjWrap() = default;
    std::any GetObj() const override { return obj; }
    void SetObj(const std::any& value) override { obj = std::any_cast<T>(value); }
    std::string ToJson() const override {
        return nlohmann::json{{"obj", injection::Form<T>::Write(obj)}}.dump();
    }
    void FromJson(const std::string& text) override {
        nlohmann::json j = injection::ParseValueText(text);
        T value{};
        if (auto it = j.find("obj"); it != j.end()) injection::Form<T>::Read(value, *it);
        obj = std::move(value);
    }
    void Push(lua_State* L) const override { injection::LuaForm<T>::Push(L, obj); }
    void SetFromLua(const luabind::LuaValue& value) override { obj = injection::LuaForm<T>::Read(value); }
};

template <class T>
std::string LuaBehaviour::ValueToJson(const T& value) {
    ObjWrap<T> wrap;
    wrap.SetObj(std::any(value));
    return wrap.ToJson();
}
