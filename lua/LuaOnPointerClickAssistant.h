// Forwards UI pointer clicks on the object to the instance's "OnPointerClick"(instance,
// pointer event record).
#pragma once

#include "engine/PointerEvents.h"
#include "lua/LuaAssistantBase.h"

class LuaOnPointerClickAssistant : public LuaAssistantBase, public engine::IPointerClickHandler {
    ENGINE_OBJECT(LuaOnPointerClickAssistant, "LuaOnPointerClickAssistant", LuaAssistantBase)
public:
    void OnPointerClick(engine::PointerEventData& eventData) override {
        Forward(onPointerClickFunc, eventData);
    }

protected:
    void Awake() override {
        LuaAssistantBase::Awake();
        onPointerClickFunc = ReadFunction("OnPointerClick");
    }
    void OnDestroy() override { onPointerClickFunc = {}; }

    luabind::LuaFunctionHandle onPointerClickFunc;
};
