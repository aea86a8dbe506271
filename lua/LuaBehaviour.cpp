#include "lua/LuaBehaviour.h"

#include "engine/Debug.h"
#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/JsonExcerpt.h"
#include "lua/LuaManager.h"
#include "lua/detail/Injection.h"
#include "luabind/LuaError.h"

#include <stdexcept>

// Scene data: the two records as {"key": ..., "value": ...} / {"key": ..., "jsonStr": ...}.
template <>
struct engine::FieldCodec<SerializedObjValue> {
    static nlohmann::json Save(const SerializedObjValue& v, const IdOfFn& idOf) {
        return {{"key", v.key}, {"value", FieldCodec<Ref<Object>>::Save(v.value, idOf)}};
    }
    static void Load(SerializedObjValue& v, const nlohmann::json& j, const ResolveFn& resolve) {
        if (!j.is_object())
            throw std::invalid_argument("expected {\"key\", \"value\"}, got " + engine::JsonExcerpt(j));
        v.key = j.value("key", std::string());
        static const nlohmann::json kNull;
        auto value = j.find("value"); // read in place: a copy of a value from outside may be deep
        FieldCodec<Ref<Object>>::Load(v.value, value == j.end() ? kNull : *value, resolve);
    }
    static void Copy(SerializedObjValue& dst, const SerializedObjValue& src, const RemapFn& remap) {
        dst.key = src.key;
        FieldCodec<Ref<Object>>::Copy(dst.value, src.value, remap);
    }
};

template <>
struct engine::FieldCodec<SerializedValue> {
    static nlohmann::json Save(const SerializedValue& v, const IdOfFn&) {
        return {{"key", v.key}, {"jsonStr", v.jsonStr}};
    }
    static void Load(SerializedValue& v, const nlohmann::json& j, const ResolveFn&) {
        if (!j.is_object())
            throw std::invalid_argument("expected {\"key\", \"jsonStr\"}, got " + engine::JsonExcerpt(j));
        v.key = j.value("key", std::string());
        v.jsonStr = j.value("jsonStr", std::string());
    }
    static void Copy(SerializedValue& dst, const SerializedValue& src, const RemapFn&) { dst = src; }
};

namespace {

using luabind::LuaFunctionHandle;
using luabind::LuaTableHandle;
using luabind::LuaValue;

} // namespace

void LuaBehaviour::DeclareFields(engine::FieldList<LuaBehaviour>& fields) {
    fields.Add("LuaScriptPath", &LuaBehaviour::LuaScriptPath)
        .Add("SerializedObjValues", &LuaBehaviour::SerializedObjValues)
        .Add("SerializedValues", &LuaBehaviour::SerializedValues);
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

bool LuaBehaviour::ReportEnvironmentGone() {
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
