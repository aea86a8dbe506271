#include "lua/LBehaviour.h"

#include "engine/Debug.h"
#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "lua/LuaManager.h"
#include "luabind/LuaError.h"

#include <exception>
#include <stdexcept>

namespace Tolvik {

namespace {

using luabind::LuaFunctionHandle;
using luabind::LuaTableHandle;
using luabind::LuaValue;

std::string Trimmed(const std::string& s) {
    constexpr const char* kBlank = " \t\n\r\f\v";
    size_t first = s.find_first_not_of(kBlank);
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(kBlank) - first + 1);
}

// factory() -> its first result.
LuaValue CallFactory(const LuaValue& factory, const std::string& module, const char* key) {
    if (!factory.IsFunction())
        throw std::runtime_error("LBehaviour: '" + std::string(key) + "' of module '" + module +
                                 "' is not a function");
    return factory.AsFunction().Call<LuaValue>();
}

} // namespace

void LBehaviour::DeclareFields(engine::FieldList<LBehaviour>& fields) {
    fields.Add("moduleName", &LBehaviour::moduleName);
}

void LBehaviour::Awake() {
    const std::string name = Trimmed(moduleName);
    if (name.empty()) return;
    luabind::LuaValues results = LuaManager::Instance()->Require(name);
    if (results.empty() || results[0].IsNil()) return;
    const LuaValue& module = results[0];
    LuaValue inst;
    if (module.IsTable()) {
        LuaTableHandle table = module.AsTable();
        if (LuaValue f = table.Get("new"); !f.IsNil())
            inst = CallFactory(f, name, "new");
        else if (LuaValue g = table.Get("New"); !g.IsNil())
            inst = CallFactory(g, name, "New");
        else
            inst = module;
    } else if (module.IsFunction()) {
        inst = CallFactory(module, name, name.c_str());
    } else {
        return;
    }
    if (inst.IsTable()) Bind(inst.AsTable());
}

void LBehaviour::Bind(LuaTableHandle inst) {
    luaInst = std::move(inst);
    cbStart = luaInst.Get<LuaFunctionHandle>("Start");
    cbOnDestroy = luaInst.Get<LuaFunctionHandle>("OnDestroy");
    BindAction();
    luaInst.Set("comp", static_cast<engine::Component*>(this));
    SafeCallLua(luaInst.Get<LuaFunctionHandle>("OnBind"), luaInst);
}

void LBehaviour::ReportCallFailure() {
    try {
        throw;
    } catch (const std::exception& e) {
        engine::Debug::LogError(e.what());
    } catch (...) {
        engine::Debug::LogError("LBehaviour: a Lua call failed with an unknown exception");
    }
}

void LBehaviour::Start() { SafeCallLua(cbStart, luaInst); }

void LBehaviour::OnDestroy() {
    SafeCallLua(cbOnDestroy, luaInst);
    ClearBinding();
}

void LBehaviour::ClearBinding() {
    UnbindAction();
    cbStart = {};
    cbOnDestroy = {};
    if (!luaInst) return;
    LuaTableHandle inst = std::move(luaInst);
    luaInst = {};
    if (inst.EnvironmentDisposed()) {
        ReportEnvironmentGone(); // the table went with its environment: nothing to clear
        return;
    }
    inst.Set("comp", nullptr);
    inst.Dispose();
}

void LBehaviour::ReportEnvironmentGone() {
    if (environmentGoneReported) return;
    environmentGoneReported = true;
    engine::Debug::LogError("LBehaviour '" + moduleName + "' on " + GetGameObject().GetName() + ": " +
                            luabind::kEnvironmentDisposed + " Its Lua calls are skipped.");
}

} // namespace Tolvik
