// Forwards UI pointer presses, releases and drags on the object to the instance's
// "OnPointerDown", "OnPointerUp" and "OnDrag"(instance, pointer event record).
#pragma once

#include "engine/EventSystem.h"
#include "engine/PointerEvents.h"
#include "lua/LuaAssistantBase.h"

class LuaOnPointHandleAssistant : public LuaAssistantBase,
                                  public engine::IPointerDownHandler,
                                  public engine::IPointerUpHandler,
                                  public engine::IDragHandler {
    ENGINE_OBJECT(LuaOnPointHandleAssistant, "LuaOnPointHandleAssistant", LuaAssistantBase)
public:
    void OnPointerDown(engine::PointerEventData& eventData) override { Forward(onPointDownFunc, eventData); }
    void OnPointerUp(engine::PointerEventData& eventData) override { Forward(onPointUpFunc, eventData); }
    void OnDrag(engine::PointerEventData& eventData) override { Forward(onPointDragFunc, eventData); }

protected:
    void Awake() override {
        LuaAssistantBase::Awake();
        onPointDownFunc = ReadFunction("OnPointerDown");
        onPointUpFunc = ReadFunction("OnPointerUp");
        onPointDragFunc = ReadFunction("OnDrag");
    }
    void OnDestroy() override {
        onPointDownFunc = {};
        onPointUpFunc = {};
        onPointDragFunc = {};
    }

    luabind::LuaFunctionHandle onPointDownFunc;
    luabind::LuaFunctionHandle onPointUpFunc;
    luabind::LuaFunctionHandle onPointDragFunc;
};
