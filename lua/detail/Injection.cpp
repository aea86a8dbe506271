// LuaBehaviour's value injection: the wrapper types by host type name and JsonToValue.
#include "lua/detail/Injection.h"

#include "engine/Collision.h"
#include "engine/Debug.h"
#include "engine/PointerEvents.h"
#include "engine/TypeInfo.h"
#include "luabind/ClassRegistry.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <typeindex>
#include <typeinfo>

namespace {

using luabind::LuaValue;

template <class T>
LuaBehaviour::WrapFactory Wrap() {
    return [] { return std::make_unique<LuaBehaviour::ObjWrap<T>>(); };
}

// An engine object of one engine type: an object of another type reads as null.
class EngineObjectWrap : public LuaBehaviour::ObjWrap<engine::Ref<engine::Object>> {
public:
    explicit EngineObjectWrap(const engine::TypeInfo& type) : type_(type) {}
    void FromJson(const std::string& text) override {
        ObjWrap::FromJson(text);
        if (engine::Object* o = obj.Get(); o && !o->GetType().IsA(type_)) obj = nullptr;
    }

private:
    const engine::TypeInfo& type_;
};

// Number, boolean and other value types that have no wrapper unless registered. The records of
// engine events are classes to the engine, though Lua holds them by value.
bool IsValueTypeName(const std::string& type) {
    static const std::set<std::string> kPlain = {"int",   "long",  "float",  "double", "bool",
                                                 "byte",  "sbyte", "short",  "ushort", "uint",
                                                 "ulong", "char",  "decimal"};
    if (kPlain.contains(type)) return true;
    const luabind::ClassInfo* cls = luabind::FindClass(type);
    if (!cls || cls->Kind() != luabind::ClassKind::Value) return false;
    static const std::type_index kEventRecords[] = {typeid(engine::Collision), typeid(engine::Collision2D),
                                                    typeid(engine::PointerEventData)};
    return std::ranges::find(kEventRecords, cls->type) == std::end(kEventRecords);
}

// The wrapper type made at run time for an object type, or nothing when there is no JSON form
// for it.
LuaBehaviour::WrapFactory ObjectWrapFor(const std::string& type) {
    if (type == "StringAndColor") return Wrap<StringAndColor>();
    if (const engine::TypeInfo* t = engine::TypeRegistry::Get().Find(type))
        return [t] { return std::make_unique<EngineObjectWrap>(*t); };
    return nullptr;
}

} // namespace

nlohmann::json injection::ParseValueText(const std::string& text) {
    using nlohmann::json;
    // Refused as soon as the parser goes too deep, before the rest is read.
    json::parser_callback_t limit = [](int depth, json::parse_event_t, json&) {
        if (depth > kMaxValueDepth)
            throw std::invalid_argument("JSON nested more than " + std::to_string(kMaxValueDepth) +
                                        " levels deep");
        return true;
    };
    json j = json::parse(text, limit, false);
    if (j.is_discarded() || !j.is_object())
        throw std::invalid_argument("not a JSON object: " + engine::TextExcerpt(text));
    return j;
}

std::string HostTypeName(const LuaValue& type) {
    if (type.GetType() == LuaValue::Type::String) return type.AsString();
    if (const luabind::ClassInfo* cls = luabind::ClassOf(type)) return cls->FullName();
    throw std::invalid_argument("a class or a type name expected, got " + type.ToString());
}

std::map<std::string, LuaBehaviour::WrapFactory>& LuaBehaviour::wrapTypeDict() {
    static std::map<std::string, WrapFactory> dict = {
        {"int", Wrap<int>()},
        {"long", Wrap<int64_t>()},
        {"float", Wrap<float>()},
        {"double", Wrap<double>()},
        {"bool", Wrap<bool>()},
        {"string", Wrap<std::string>()},
        {"Engine.Vector2", Wrap<engine::Vector2>()},
        {"Engine.Vector3", Wrap<engine::Vector3>()},
        {"Engine.Vector4", Wrap<engine::Vector4>()},
        {"Engine.Color", Wrap<engine::Color>()},
        {"Engine.Rect", Wrap<engine::Rect>()},
        {"Engine.Bounds", Wrap<engine::Bounds>()},
        {"List<int>", Wrap<std::vector<int>>()},
        {"List<string>", Wrap<std::vector<std::string>>()},
        {"List<Engine.Vector3>", Wrap<std::vector<engine::Vector3>>()},
        {"List<Engine.Color>", Wrap<std::vector<engine::Color>>()},
        {"Season", Wrap<Season>()},
    };
    return dict;
}

std::unique_ptr<LuaBehaviour::IObjWrap> LuaBehaviour::JsonToValue(const std::string& json,
                                                                  const std::string& type) {
    std::map<std::string, WrapFactory>& dict = wrapTypeDict();
    auto it = dict.find(type);
    if (it == dict.end()) {
        if (IsValueTypeName(type)) {
            engine::Debug::LogError("msut register " + type + " in wrapTypeDict, because it is value type!");
            return nullptr;
        }
        WrapFactory factory = ObjectWrapFor(type);
        if (!factory) {
            engine::Debug::LogError("LuaBehaviour: " + type + " has no JSON form and cannot be injected");
            return nullptr;
        }
        it = dict.emplace(type, std::move(factory)).first;
    }
    std::unique_ptr<IObjWrap> wrap = it->second();
    wrap->FromJson(json);
    return wrap;
}
