// Lua's view of the scene bridges: LuaBehaviour with its records and injection types, and the
// engine reset, the event assistants with the engine records they hand over. Also the place that makes every
// scene-bridge component type known to the engine (scenes and templates name them), since the Lua host's
// registration always links this file.
#include "lua/AllUpdateLBehaviour.h"
#include "lua/EngineResetManager.h"
#include "lua/FirstAwakeLua.h"
#include "lua/FixedUpdateLBehaviour.h"
#include "lua/LBehaviour.h"
#include "lua/LateUpdateLBehaviour.h"
#include "lua/LuaAssistantBase.h"
#include "lua/LuaBehaviour.h"
#include "lua/LuaFixedUpdateAssistant.h"
#include "lua/LuaLateUpdateAssistant.h"
#include "lua/LuaOnCollision2DAssistant.h"
#include "lua/LuaOnCollisionAssistant.h"
#include "lua/LuaOnPointHandleAssistant.h"
#include "lua/LuaOnPointerClickAssistant.h"
#include "lua/LuaOnTrigger2DAssistant.h"
#include "lua/LuaOnTriggerAssistant.h"
#include "lua/LuaUpdateAssistant.h"
#include "lua/OnEnableLBehaviour.h"
#include "lua/UpdateLBehaviour.h"
#include "lua/detail/Bindings.h"
#include "lua/detail/Injection.h"
#include "luabind/Class.h"
#include "luabind/LuaValue.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace {

using luabind::LuaValue;

// The JSON form of a Lua value by its own type: integers are long, other numbers double.
std::string ValueToJsonFromLua(const LuaValue& v) {
    switch (v.GetType()) {
    case LuaValue::Type::Nil:
        throw std::invalid_argument("ValueToJson: a value expected, got nil");
    case LuaValue::Type::Boolean:
        return LuaBehaviour::ValueToJson(v.AsBool());
    case LuaValue::Type::Integer:
        return LuaBehaviour::ValueToJson(static_cast<int64_t>(v.AsInteger()));
    case LuaValue::Type::Number:
        return LuaBehaviour::ValueToJson(v.AsNumber());
    case LuaValue::Type::String:
        return LuaBehaviour::ValueToJson(v.AsString());
    case LuaValue::Type::Userdata:
        break;
    default:
        throw std::invalid_argument("ValueToJson: no JSON form for " + v.ToString());
    }
    std::unique_ptr<LuaBehaviour::IObjWrap> candidates[] = {
        std::make_unique<LuaBehaviour::ObjWrap<engine::Vector2>>(),
        std::make_unique<LuaBehaviour::ObjWrap<engine::Vector3>>(),
        std::make_unique<LuaBehaviour::ObjWrap<engine::Vector4>>(),
        std::make_unique<LuaBehaviour::ObjWrap<engine::Color>>(),
        std::make_unique<LuaBehaviour::ObjWrap<engine::Rect>>(),
        std::make_unique<LuaBehaviour::ObjWrap<engine::Bounds>>(),
        std::make_unique<LuaBehaviour::ObjWrap<StringAndColor>>(),
        std::make_unique<LuaBehaviour::ObjWrap<engine::Ref<engine::Object>>>(),
    };
    for (auto& wrap : candidates) {
        try {
            wrap->SetFromLua(v);
        } catch (const std::exception&) {
            continue;
        }
        return wrap->ToJson();
    }
    throw std::invalid_argument("ValueToJson: no JSON form for " + v.ToString());
}

} // namespace

namespace Tolvik::detail {

void RegisterLuaComponentClasses() {
    using luabind::Class;

    // The factory-bound components are not Lua classes (Lua sees one as the "comp" of its
    // instance), but scenes create them by type name.
    for ([[maybe_unused]] const engine::TypeInfo* type :
         {&LBehaviour::StaticType(), &UpdateLBehaviour::StaticType(), &FixedUpdateLBehaviour::StaticType(),
          &LateUpdateLBehaviour::StaticType(), &AllUpdateLBehaviour::StaticType(),
          &OnEnableLBehaviour::StaticType(), &FirstAwakeLua::StaticType()}) {
    }

    Class<Season>("Season")
        .StaticProperty("spring", [] { return Season::spring; })
        .StaticProperty("summer", [] { return Season::summer; })
        .StaticProperty("autumn", [] { return Season::autumn; })
        .StaticProperty("winter", [] { return Season::winter; });
    Class<StringAndColor>("StringAndColor")
        .Constructor<>()
        .Field("s", &StringAndColor::s)
        .Field("c", &StringAndColor::c);
    Class<SerializedObjValue>("SerializedObjValue")
        .Constructor<>()
        .Constructor<std::string, engine::Ref<engine::Object>>()
        .Field("key", &SerializedObjValue::key)
        .Field("value", &SerializedObjValue::value);
    Class<SerializedValue>("SerializedValue")
        .Constructor<>()
        .Constructor<std::string, std::string>()
        .Field("key", &SerializedValue::key)
        .Field("jsonStr", &SerializedValue::jsonStr);

    Class<LuaBehaviour>("LuaBehaviour")
        .Field("LuaScriptPath", &LuaBehaviour::LuaScriptPath)
        .Field("SerializedObjValues", &LuaBehaviour::SerializedObjValues)
        .Field("SerializedValues", &LuaBehaviour::SerializedValues)
        .Field("luaInstance", &LuaBehaviour::luaInstance)
        .Method("LuaInstance", &LuaBehaviour::LuaInstance)
        .Method("InitLua", &LuaBehaviour::InitLua)
        .Method("SetLuaScriptPath", &LuaBehaviour::SetLuaScriptPath)
        .Method("AnimFrameEvent", &LuaBehaviour::AnimFrameEvent)
        // value = LuaBehaviour.JsonToValue('{"obj":3}', Season)
        .Static("JsonToValue",
                [](const std::string& json, const LuaValue& type) {
                    return LuaBehaviour::JsonToValue(json, HostTypeName(type));
                })
        .Static("ValueToJson", &ValueToJsonFromLua);

    // The records of physics and pointer events are value structures (LuaAssistantBase.h): a
    // userdata holding the copy itself, with no finalizer.
    static_assert(std::is_trivially_destructible_v<engine::Collision> &&
                  std::is_trivially_destructible_v<engine::Collision2D> &&
                  std::is_trivially_destructible_v<engine::PointerEventData>);
    Class<engine::Collider>("Engine.Collider").Field("isTrigger", &engine::Collider::isTrigger);
    Class<engine::Collider2D>("Engine.Collider2D").Field("isTrigger", &engine::Collider2D::isTrigger);
    Class<engine::Collision>("Engine.Collision")
        .Constructor<>()
        .Field("collider", &engine::Collision::collider)
        .Field("gameObject", &engine::Collision::gameObject)
        .Field("relativeVelocity", &engine::Collision::relativeVelocity);
    Class<engine::Collision2D>("Engine.Collision2D")
        .Constructor<>()
        .Field("collider", &engine::Collision2D::collider)
        .Field("otherCollider", &engine::Collision2D::otherCollider)
        .Field("gameObject", &engine::Collision2D::gameObject)
        .Field("relativeVelocity", &engine::Collision2D::relativeVelocity);
    Class<engine::PointerEventData>("Engine.PointerEventData")
        .Constructor<>()
        .Field("button", &engine::PointerEventData::button)
        .Field("position", &engine::PointerEventData::position)
        .Field("pressPosition", &engine::PointerEventData::pressPosition)
        .Field("clickCount", &engine::PointerEventData::clickCount);

    // The handlers Lua may call, with a record of the right kind (nil is read, then refused).
    using CollisionRecord = std::optional<engine::Collision>;
    using Collision2DRecord = std::optional<engine::Collision2D>;
    using PointerRecord = std::optional<engine::PointerEventData>;
    auto record = [](auto& r) -> auto& {
        if (!r) throw std::invalid_argument("an event record expected, got nil");
        return *r;
    };
    Class<LuaAssistantBase>("LuaAssistantBase");
    Class<LuaUpdateAssistant>("LuaUpdateAssistant");
    Class<LuaFixedUpdateAssistant>("LuaFixedUpdateAssistant");
    Class<LuaLateUpdateAssistant>("LuaLateUpdateAssistant");
    Class<LuaOnCollisionAssistant>("LuaOnCollisionAssistant")
        .Method("OnCollisionEnter",
                [record](LuaOnCollisionAssistant& a, CollisionRecord c) { a.OnCollisionEnter(record(c)); })
        .Method("OnCollisionExit",
                [record](LuaOnCollisionAssistant& a, CollisionRecord c) { a.OnCollisionExit(record(c)); });
    Class<LuaOnCollision2DAssistant>("LuaOnCollision2DAssistant")
        .Method("OnCollisionEnter2D", [record](LuaOnCollision2DAssistant& a,
                                               Collision2DRecord c) { a.OnCollisionEnter2D(record(c)); })
        .Method("OnCollisionExit2D", [record](LuaOnCollision2DAssistant& a, Collision2DRecord c) {
            a.OnCollisionExit2D(record(c));
        });
    Class<LuaOnTriggerAssistant>("LuaOnTriggerAssistant")
        .Method("OnTriggerEnter",
                [](LuaOnTriggerAssistant& a, engine::Collider& other) { a.OnTriggerEnter(other); });
    Class<LuaOnTrigger2DAssistant>("LuaOnTrigger2DAssistant")
        .Method("OnTriggerEnter2D",
                [](LuaOnTrigger2DAssistant& a, engine::Collider2D& other) { a.OnTriggerEnter2D(other); });
    Class<LuaOnPointerClickAssistant>("LuaOnPointerClickAssistant")
        .Method("OnPointerClick",
                [record](LuaOnPointerClickAssistant& a, PointerRecord e) { a.OnPointerClick(record(e)); });
    Class<LuaOnPointHandleAssistant>("LuaOnPointHandleAssistant")
        .Method("OnPointerDown",
                [record](LuaOnPointHandleAssistant& a, PointerRecord e) { a.OnPointerDown(record(e)); })
        .Method("OnPointerUp",
                [record](LuaOnPointHandleAssistant& a, PointerRecord e) { a.OnPointerUp(record(e)); })
        .Method("OnDrag", [record](LuaOnPointHandleAssistant& a, PointerRecord e) { a.OnDrag(record(e)); });

    Class<EngineResetManager>("EngineResetManager")
        .StaticProperty("Instance", &EngineResetManager::Instance)
        .StaticField("resetSceneIndex", &EngineResetManager::resetSceneIndex)
        .StaticProperty("doing", [] { return EngineResetManager::doing; })
        .Method("Reset", &EngineResetManager::Reset)
        .Static("TryDoReset", &EngineResetManager::TryDoReset);
}

} // namespace Tolvik::detail
