// LuaAssistantBase: the base of the event assistants, small components placed beside a
// LuaBehaviour that forward further engine events (updates, physics contacts, pointer events) to
// functions of its instance table.
//
// An assistant's creation callback finds the LuaBehaviour on its object and reads its functions
// from the instance table (which builds the instance when the LuaBehaviour has none yet, so
// whichever of the two is created first builds it). The functions are read once. An event is
// forwarded as function(instance[, record]), the record a new copy each time; with no
// LuaBehaviour, or no such function, nothing happens (and nothing is copied). Lua errors are not
// caught: they reach the caller (for engine events, the engine's log). After the Lua environment
// is gone (an engine reset outlived), nothing is forwarded (the LuaBehaviour logs it once). The
// destroy callback drops the functions. Main thread only.
#pragma once

#include "engine/Component.h"
#include "lua/LuaBehaviour.h"
#include "luabind/LuaFunctionHandle.h"

#include <string>
#include <type_traits>

namespace engine {
struct Collision;
struct Collision2D;
struct PointerEventData;
} // namespace engine

// The records of physics and pointer events reach Lua as value structures: each delivery copies the
// engine's record into a userdata of its own, which the script may keep and change without
// touching the engine's record or another delivery's. They are plain data (handles, vectors,
// numbers), so the userdata needs no finalizer.
template <>
struct luabind::IsValueType<engine::Collision> : std::true_type {};
template <>
struct luabind::IsValueType<engine::Collision2D> : std::true_type {};
template <>
struct luabind::IsValueType<engine::PointerEventData> : std::true_type {};

class LuaAssistantBase : public engine::Component {
    ENGINE_OBJECT(LuaAssistantBase, "LuaAssistantBase", engine::Component)
protected:
    // Finds the LuaBehaviour on the same object.
    void Awake() override;

    // instance[key] of the LuaBehaviour's instance table, or null without a LuaBehaviour.
    luabind::LuaFunctionHandle ReadFunction(const char* key);
    // Calls f(instance), building the instance first when there is none.
    void Forward(const luabind::LuaFunctionHandle& f);
    // Calls f(instance, argument); the argument is converted for Lua (a record copied into a new
    // userdata, in the Lua heap) only when there is a function to hand it to.
    template <class A>
    void Forward(const luabind::LuaFunctionHandle& f, const A& argument);

    engine::Ref<LuaBehaviour> luaBehaviour;

private:
    // The LuaBehaviour whose instance f is to be called with (building the instance first when
    // there is none), or null when nothing is to be called.
    LuaBehaviour* Receiver(const luabind::LuaFunctionHandle& f) {
        LuaBehaviour* behaviour = luaBehaviour.Get();
        if (!behaviour) return nullptr;
        if (!behaviour->luaInstance) behaviour->InitLua();
        if (!behaviour->luaInstance || !f) return nullptr;
        if (behaviour->LuaEnvironmentGone() || f.EnvironmentDisposed()) return nullptr;
        return behaviour;
    }
};

inline void LuaAssistantBase::Forward(const luabind::LuaFunctionHandle& f) {
    if (LuaBehaviour* behaviour = Receiver(f)) f.Call<void>(behaviour->luaInstance);
}

template <class A>
void LuaAssistantBase::Forward(const luabind::LuaFunctionHandle& f, const A& argument) {
    if (LuaBehaviour* behaviour = Receiver(f)) f.Call<void>(behaviour->luaInstance, argument);
}
