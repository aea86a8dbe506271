// LBehaviour: gives a scene object a Lua controller made by a factory module.
//
//   -- game/Spinner.lua
//   local Spinner = {}
//   function Spinner.new() return setmetatable({}, {__index = Spinner}) end
//   function Spinner:OnBind() self.angle = 0 end          -- self.comp is the component
//   function Spinner:Update() self.angle = self.angle + 1 end
//   return Spinner
//
// The creation callback requires `moduleName` and makes the instance table: the module table's
// "new" (else "New") called with no arguments, or the module table itself when it has neither, or
// the result of calling the module when it is a function. Bind then reads the instance's "Start"
// and "OnDestroy" (and, in the subclasses, the update and enable functions), sets its "comp" to
// the component and calls its "OnBind". Every call of an instance function is guarded: a Lua error
// is written to the engine log at error level and the component goes on. Requiring the module and
// calling the factory are not guarded. At destruction "OnDestroy" is called, then "comp" is
// cleared and the instance handle disposed. A component that outlives its Lua environment (a
// persistent object across an engine reset) logs that once at error level and calls no Lua from
// then on; its destroy callback only drops the handles.
//
// The subclasses UpdateLBehaviour, FixedUpdateLBehaviour, LateUpdateLBehaviour,
// AllUpdateLBehaviour and OnEnableLBehaviour add the per-frame, fixed-step, late-update and
// enable/disable calls. Main thread only.
#pragma once

#include "engine/Component.h"
#include "luabind/LuaFunctionHandle.h"
#include "luabind/LuaTableHandle.h"

#include <string>

namespace Tolvik {

class LBehaviour : public engine::Component {
    ENGINE_OBJECT(LBehaviour, "Tolvik.LBehaviour", engine::Component)
public:
    static void DeclareFields(engine::FieldList<LBehaviour>& fields);

    // The module to require; a blank name binds nothing.
    std::string moduleName;

    // Binds `inst` as the instance table. A second Bind overwrites the first without clearing it.
    void Bind(luabind::LuaTableHandle inst);

protected:
    // Called by Bind after "Start" and "OnDestroy" are read: reads the subclass's functions.
    virtual void BindAction() {}
    // Called when the binding is cleared: drops them.
    virtual void UnbindAction() {}
    // Calls caller(parm0) unless caller is null; a failure is logged at error level, not raised.
    // Inline: it is the per-frame call of the update subclasses.
    void SafeCallLua(const luabind::LuaFunctionHandle& caller, const luabind::LuaTableHandle& parm0) {
        if (!caller) return;
        if (caller.EnvironmentDisposed()) [[unlikely]] {
            ReportEnvironmentGone();
            return;
        }
        try {
            caller.Call<void>(parm0);
        } catch (...) {
            ReportCallFailure();
        }
    }

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    luabind::LuaTableHandle luaInst;
    luabind::LuaFunctionHandle cbStart;
    luabind::LuaFunctionHandle cbOnDestroy;

private:
    void ClearBinding();
    // Logs, once, that the environment of the binding is gone.
    void ReportEnvironmentGone();
    // Logs the exception being handled at error level.
    static void ReportCallFailure();

    bool environmentGoneReported = false;
};

} // namespace Tolvik
