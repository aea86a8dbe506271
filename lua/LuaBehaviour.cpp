#include "lua/LuaBehaviour.h"

#include "engine/Debug.h"
#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/TypeInfo.h"
#include "lua/LuaManager.h"
#include "luabind/LuaEnvironment.h"

#include <set>
#include <stdexcept>

// Scene data: the two records as {"key": ..., "value": ...} / {"key": ..., "jsonStr": ...}.
template <> struct engine::FieldCodec<SerializedObjValue> {
    static nlohmann::json Save(const SerializedObjValue& v, const IdOfFn& idOf) {
        return {{"key", v.key}, {"value", FieldCodec<Ref<Object>>::Save(v.value, idOf)}};
    }
    static void Load(SerializedObjValue& v, const nlohmann::json& j, const ResolveFn& resolve) {
        if (!j.is_object()) throw std::invalid_argument("expected {\"key\", \"value\"}, got " + j.dump());
        v.key = j.value("key", std::string());
        FieldCodec<Ref<Object>>::Load(v.value, j.value("value", nlohmann::json()), resolve);
    }
    static void Copy(SerializedObjValue& dst, const SerializedObjValue& src, const RemapFn& remap) {
        dst.key = src.key;
        FieldCodec<Ref<Object>>::Copy(dst.value, src.value, remap);
    }
};

template <> struct engine::FieldCodec<SerializedValue> {
    static nlohmann::json Save(const SerializedValue& v, const IdOfFn&) {
        return {{"key", v.key}, {"jsonStr", v.jsonStr}};
    }
    static void Load(SerializedValue& v, const nlohmann::json& j, const ResolveFn&) {
        if (!j.is_object()) throw std::invalid_argument("expected {\"key\", \"jsonStr\"}, got " + j.dump());
        v.key = j.value("key", std::string());
        v.jsonStr = j.value("jsonStr", std::string());
    }
    static void Copy(SerializedValue& dst, const SerializedValue& src, const RemapFn&) { dst = src; }
};

namespace {

using luabind::LuaFunctionHandle;
using luabind::LuaTableHandle;
using luabind::LuaValue;

template <class T> LuaBehaviour::WrapFactory Wrap() {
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

// Number, boolean and other value types that have no wrapper unless registered.
bool IsValueType(const std::string& type) {
    static const std::set<std::string> kPlain = {"int",   "long",  "float",  "double", "bool",
                                                 "byte",  "sbyte", "short",  "ushort", "uint",
                                                 "ulong", "char",  "decimal"};
    if (kPlain.contains(type)) return true;
    const luabind::ClassInfo* cls = luabind::FindClass(type);
    return cls && cls->Kind() == luabind::ClassKind::Value;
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

void LuaBehaviour::DeclareFields(engine::FieldList<LuaBehaviour>& fields) {
    fields.Add("LuaScriptPath", &LuaBehaviour::LuaScriptPath)
        .Add("SerializedObjValues", &LuaBehaviour::SerializedObjValues)
        .Add("SerializedValues", &LuaBehaviour::SerializedValues);
}

std::unique_ptr<LuaBehaviour::IObjWrap> LuaBehaviour::JsonToValue(const std::string& json,
                                                                  const std::string& type) {
    std::map<std::string, WrapFactory>& dict = wrapTypeDict();
    auto it = dict.find(type);
    if (it == dict.end()) {
        if (IsValueType(type)) {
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

LuaTableHandle LuaBehaviour::LuaInstance() {
    if (!luaInstance) InitLua();
    return luaInstance;
}

void LuaBehaviour::SetLuaScriptPath(const std::string& s) {
    LuaScriptPath = s;
    if (!luaInstance) InitLua();
}

std::map<std::string, std::string> LuaBehaviour::ReadDefineList(const LuaTableHandle& list) {
    std::map<std::string, std::string> declared;
    for (const auto& [key, entry] : list.Pairs()) {
        if (key.GetType() != LuaValue::Type::Integer) continue;
        if (!entry.IsTable())
            throw std::invalid_argument("_DefineList[" + key.ToString() + "] is not a table");
        LuaTableHandle e = entry.AsTable();
        std::string name = e.Get<std::string>("name");
        std::string type = HostTypeName(e.Get("type"));
        if (!declared.emplace(name, type).second)
            throw std::invalid_argument("_DefineList declares '" + name + "' twice");
    }
    return declared;
}

void LuaBehaviour::Inject(const LuaTableHandle& inst,
                          const std::map<std::string, std::string>& declared) const {
    for (const SerializedObjValue& v : SerializedObjValues) {
        if (!declared.contains(v.key)) continue;
        if (engine::Object* o = v.value.Get()) inst.Set(v.key, o);
    }
    for (const SerializedValue& v : SerializedValues) {
        auto it = declared.find(v.key);
        if (it == declared.end()) continue;
        std::unique_ptr<IObjWrap> value;
        try {
            value = JsonToValue(v.jsonStr, it->second);
        } catch (const std::exception& e) {
            throw std::invalid_argument("LuaBehaviour: cannot inject '" + v.key + "' of module \"" +
                                        LuaScriptPath + "\": " + e.what());
        }
        inst.Set(v.key, value); // null: the key is cleared
    }
}

void LuaBehaviour::InitLua() {
    Tolvik::LuaManager* lua = Tolvik::LuaManager::Instance();
    luaInstance = lua->NewTable();
    const LuaTableHandle inst = luaInstance;
    inst.Set("gameObject", &GetGameObject());

    luabind::LuaValues results = lua->Require(LuaScriptPath);
    if (results.empty() || !results[0].IsTable())
        throw std::runtime_error("LuaBehaviour: module \"" + LuaScriptPath + "\" did not return a table");
    const LuaTableHandle module = results[0].AsTable();

    if (LuaValue list = module.Get("_DefineList"); list.IsTable())
        Inject(inst, ReadDefineList(list.AsTable()));

    LuaValue newWith = module.Get("newWith");
    if (!newWith.IsFunction())
        throw std::runtime_error("LuaBehaviour: module \"" + LuaScriptPath + "\" has no newWith function");
    newWith.AsFunction().Call<void>(module, inst);

    onStartFunc = module.Get<LuaFunctionHandle>("Start");
    onEnableFunc = module.Get<LuaFunctionHandle>("OnEnable");
    onDisableFunc = module.Get<LuaFunctionHandle>("OnDisable");
    animEventFunc = module.Get<LuaFunctionHandle>("AnimFrameEvent");
}

bool LuaBehaviour::LuaEnvironmentGone() {
    if (!luaInstance.EnvironmentDisposed()) return false;
    if (!environmentGoneReported) {
        environmentGoneReported = true;
        engine::Debug::LogError("LuaBehaviour '" + LuaScriptPath + "' on " + GetGameObject().GetName() +
                                ": " + luabind::kEnvironmentDisposed + " Its Lua calls are skipped.");
    }
    return true;
}

void LuaBehaviour::AnimFrameEvent(const std::string& param) {
    if (animEventFunc && !LuaEnvironmentGone()) animEventFunc.Call<void>(LuaInstance(), param);
}

void LuaBehaviour::Awake() {
    if (!luaInstance && !LuaScriptPath.empty()) InitLua();
}

void LuaBehaviour::OnEnable() {
    if (onEnableFunc && !LuaEnvironmentGone()) onEnableFunc.Call<void>(LuaInstance());
}

void LuaBehaviour::Start() {
    if (onStartFunc && !LuaEnvironmentGone()) onStartFunc.Call<void>(LuaInstance());
}

void LuaBehaviour::OnDisable() {
    if (onDisableFunc && !LuaEnvironmentGone()) onDisableFunc.Call<void>(LuaInstance());
}

void LuaBehaviour::OnDestroy() {
    LuaTableHandle inst = luaInstance;
    onStartFunc = {};
    onEnableFunc = {};
    onDisableFunc = {};
    animEventFunc = {};
    if (!inst) return;
    if (LuaEnvironmentGone()) {
        luaInstance = {};
        return;
    }
    // Dropped, not disposed, and dropped even when "OnDestroy" fails: the Lua table keeps
    // "gameObject" and the injected values.
    struct Drop {
        LuaTableHandle& handle;
        ~Drop() { handle = {}; }
    } drop{luaInstance};
    if (LuaFunctionHandle onDestroy = inst.Get<LuaFunctionHandle>("OnDestroy")) onDestroy.Call<void>(inst);
}
