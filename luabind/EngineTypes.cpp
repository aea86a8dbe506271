// The engine types Lua needs: objects, scene objects, components, transforms, time, the log, and
// the value structures of engine/Math.h.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Debug.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Math.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/TypeInfo.h"
#include "luabind/Class.h"
#include "luabind/LuaEnvironment.h"

namespace luabind::detail {

namespace {

using engine::Color;
using engine::Component;
using engine::GameObject;
using engine::Object;
using engine::Quaternion;
using engine::Transform;
using engine::Vector2;
using engine::Vector3;
using engine::Vector4;

// A component type named by Lua: a class table (Engine.Transform, Tolvik.TolvikManager, ...) or a
// full type name.
const engine::TypeInfo& ComponentType(const LuaValue& type) {
    // Turns the Lua argument into a component type or throws std::invalid_argument, so t is set
    // once the branches are done. Numbers and nil are not taken as names.
    const engine::TypeInfo* t = nullptr;
    if (type.GetType() == LuaValue::Type::String) {
        t = engine::TypeRegistry::Get().Find(type.AsString());
        if (!t) throw std::invalid_argument("no engine type named '" + type.AsString() + "'");
    } else if (const ClassInfo* cls = ClassOf(type)) {
        // A class table can belong to a class that has no engine type: Engine.Vector3 is found
        // here, but its EngineType() is null and the call fails with "Engine.Vector3 is not an
        // engine type".
        t = cls->EngineType();
        if (!t) throw std::invalid_argument(cls->FullName() + " is not an engine type");
    } else {
        throw std::invalid_argument("a class or a type name expected");
    }
    if (!t->IsComponent()) throw std::invalid_argument(t->FullName() + " is not a component type");
    return *t;
}

// `fmt` is a plain prefix, not a printf format. Format("RGBA", {1, 0, 0.5, 1}) gives "RGBA(1.00,
// 0.00, 0.50, 1.00)", and an empty prefix leaves just the parentheses.
std::string Format(const char* fmt, std::initializer_list<double> values) {
    std::string out = fmt;
    std::string body;
    for (double v : values) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.2f", v);
        body += (body.empty() ? "" : ", ") + std::string(buf);
    }
    return out + "(" + body + ")";
}

// Tells engine objects, alive or destroyed, from other values without raising. IsNull asks this
// before LiveObject, so a Vector3 gives false there instead of a conversion error.
bool IsObject(const LuaValue& v) {
    if (v.GetType() != LuaValue::Type::Userdata) return false;
    try {
        (void)v.As<Object*>();
        return true;
    } catch (const engine::DeadObjectError&) {
        // The value did name an engine object, only one that has since been destroyed, so it still
        // counts as one.
        return true;
    } catch (const ConversionError&) {
        return false;
    }
}

// The engine object v names, or null when v is nil or names a destroyed object.
Object* LiveObject(const LuaValue& v) {
    // Only the dead-object error becomes null. A ConversionError passes through, so Destroy on a
    // value that is no engine object raises in Lua instead of being ignored.
    try {
        return v.As<Object*>();
    } catch (const engine::DeadObjectError&) {
        return nullptr;
    }
}

// Debug.Log(value): the value as tostring gives it.
void Write(engine::LogType level, const LuaValue& message) {
    engine::Debug::Write(level, message.ToString());
}

} // namespace

// Called directly by RunPendingRegistrations, once, ahead of the queued registrations. As it has
// no queue entry to supply a file name, it sets the registration source itself.
void RegisterEngineTypes() {
    RegistrationSource source(__FILE__);
    // Both Constructor calls register under "New", so New() and New(1, 2) are overloads told apart
    // by argument count. The arguments fill the structure's members in their declared order, as
    // T{a...} does.
    Class<Vector2>("Engine.Vector2")
        .Constructor<>()
        .Constructor<float, float>()
        .Field("x", &Vector2::x)
        .Field("y", &Vector2::y)
        .Meta("__eq", [](const Vector2& a, const Vector2& b) { return a == b; })
        .Meta("__tostring", [](const Vector2& v) {
            return Format("", {v.x, v.y});
        });
    // `magnitude` is computed by a member function but read as a property, v.magnitude without a
    // call. It has no setter, so Lua can change it only through x, y and z.
    Class<Vector3>("Engine.Vector3")
        .Constructor<>()
        .Constructor<float, float, float>()
        .Field("x", &Vector3::x)
        .Field("y", &Vector3::y)
        .Field("z", &Vector3::z)
        .Property("magnitude", &Vector3::Magnitude)
        .Meta("__eq", [](const Vector3& a, const Vector3& b) { return a == b; })
        .Meta("__tostring", [](const Vector3& v) {
            return Format("", {v.x, v.y, v.z});
        });
    Class<Vector4>("Engine.Vector4")
        .Constructor<>()
        .Constructor<float, float, float, float>()
        .Field("x", &Vector4::x)
        .Field("y", &Vector4::y)
        .Field("z", &Vector4::z)
        .Field("w", &Vector4::w)
        .Meta("__eq", [](const Vector4& a, const Vector4& b) { return a == b; })
        .Meta("__tostring", [](const Vector4& v) {
            return Format("", {v.x, v.y, v.z, v.w});
        });
    // New takes the four stored components as they are, not angles; Euler is a separate static
    // function and does not share the name New.
    Class<Quaternion>("Engine.Quaternion")
        .Constructor<>()
        .Constructor<float, float, float, float>()
        .Static("Euler", &Quaternion::Euler)
        .Field("x", &Quaternion::x)
        .Field("y", &Quaternion::y)
        .Field("z", &Quaternion::z)
        .Field("w", &Quaternion::w)
        .Meta("__eq", [](const Quaternion& a, const Quaternion& b) { return a == b; })
        .Meta("__tostring", [](const Quaternion& q) {
            return Format("", {q.x, q.y, q.z, q.w});
        });
    // The three-argument New joins the overloads made by Constructor and supplies alpha 1, so
    // New(1, 0, 0) prints as "RGBA(1.00, 0.00, 0.00, 1.00)". Constructor<float, float, float>
    // would leave alpha to the structure's own default instead.
    Class<Color>("Engine.Color")
        .Constructor<>()
        .Constructor<float, float, float, float>()
        .Static("New",
                [](float r, float g, float b) {
                    return Color{r, g, b, 1};
                })
        .Field("r", &Color::r)
        .Field("g", &Color::g)
        .Field("b", &Color::b)
        .Field("a", &Color::a)
        .Meta("__eq", [](const Color& a, const Color& b) { return a == b; })
        .Meta("__tostring", [](const Color& c) {
            return Format("RGBA", {c.r, c.g, c.b, c.a});
        });
    Class<engine::Rect>("Engine.Rect")
        .Constructor<>()
        .Constructor<float, float, float, float>()
        .Field("x", &engine::Rect::x)
        .Field("y", &engine::Rect::y)
        .Field("width", &engine::Rect::width)
        .Field("height", &engine::Rect::height)
        .Meta("__eq", [](const engine::Rect& a, const engine::Rect& b) { return a == b; })
        .Meta("__tostring", [](const engine::Rect& r) {
            return Format("Rect", {r.x, r.y, r.width, r.height});
        });
    // Lua can assign `center` and `extents`; `size` comes from Size() and is read-only.
    Class<engine::Bounds>("Engine.Bounds")
        .Constructor<>()
        .Constructor<Vector3, Vector3>()
        .Field("center", &engine::Bounds::center)
        .Field("extents", &engine::Bounds::extents)
        .Property("size", &engine::Bounds::Size)
        .Meta("__eq", [](const engine::Bounds& a, const engine::Bounds& b) { return a == b; });

    // Engine classes declare no Base here: Ancestors follows their TypeInfo chain, which is how
    // the classes derived from Object get `name` and GetInstanceID. Destroy and IsNull take a
    // LuaValue because converting a destroyed object to Object* throws; LiveObject turns that case
    // into null. Destroy(o) and Destroy(o, 2.5) are chosen by argument count.
    Class<Object>("Engine.Object")
        .Property(
            "name", [](const Object& o) { return o.GetName(); },
            [](Object& o, std::string n) { o.SetName(std::move(n)); })
        .Method("GetInstanceID", &Object::GetInstanceID)
        // Destroying nil or an object already destroyed does nothing.
        .Static("Destroy", [](const LuaValue& o) { Object::Destroy(LiveObject(o)); })
        .Static("Destroy", [](const LuaValue& o, float delay) { Object::Destroy(LiveObject(o), delay); })
        // True for nil and for a destroyed object (reading anything else from one raises).
        .Static("IsNull", [](const LuaValue& v) { return v.IsNil() || (IsObject(v) && !LiveObject(v)); })
        .Static("Instantiate", [](const GameObject& original) { return engine::Instantiate(original); })
        .Static("Instantiate", [](const GameObject& original, Transform* parent) {
            return engine::Instantiate(original, parent);
        });

    // Objects come from Create, since Constructor refuses engine objects at compile time. The
    // component methods take the type as a LuaValue and pass it through ComponentType, so both a
    // class table and a full type name work, and a wrong type raises an error before the search or
    // the creation starts.
    Class<GameObject>("Engine.GameObject")
        .Static("Create", []() { return GameObject::Create(); })
        .Static("Create", [](std::string name) { return GameObject::Create(std::move(name)); })
        .Property("transform", &GameObject::GetTransform)
        .Property("activeSelf", &GameObject::ActiveSelf)
        .Property("activeInHierarchy", &GameObject::ActiveInHierarchy)
        .Property(
            "tag", [](const GameObject& g) { return g.GetTag(); },
            [](GameObject& g, std::string t) { g.SetTag(std::move(t)); })
        .Method("SetActive", &GameObject::SetActive)
        .Method("CompareTag", &GameObject::CompareTag)
        .Method("Find", &GameObject::Find)
        .Method("GetComponent",
                [](const GameObject& g, const LuaValue& type) { return g.GetComponent(ComponentType(type)); })
        .Method("GetComponents", [](const GameObject& g,
                                    const LuaValue& type) { return g.GetComponents(ComponentType(type)); })
        .Method("AddComponent",
                [](GameObject& g, const LuaValue& type) { return g.AddComponent(ComponentType(type)); });

    Class<Component>("Engine.Component")
        .Property("gameObject", &Component::GetGameObject)
        .Property("transform", &Component::GetTransform)
        .Property("enabled", &Component::IsEnabled, &Component::SetEnabled)
        .Property("isActiveAndEnabled", &Component::IsActiveAndEnabled)
        .Method("GetComponent", [](const Component& c, const LuaValue& type) {
            // Searches the game object that owns the component, so the result is the same as
            // asking that object directly.
            return c.GetGameObject().GetComponent(ComponentType(type));
        });

    // Position, rotation and scale reach Lua as copies: `t.localPosition.x = 5` changes only the
    // copy. Read the vector, change it and assign it back to move the transform. SetParent is
    // registered twice because a member pointer carries no default arguments: the lambda serves
    // the one-argument call and lets C++ fill in the rest, while the pointer needs every argument
    // from Lua. The `parent` setter uses the same short form.
    Class<Transform>("Engine.Transform")
        .Field("localPosition", &Transform::localPosition)
        .Field("localRotation", &Transform::localRotation)
        .Field("localScale", &Transform::localScale)
        .Property("position", &Transform::GetPosition, &Transform::SetPosition)
        .Property("rotation", &Transform::GetRotation, &Transform::SetRotation)
        .Property("lossyScale", &Transform::LossyScale)
        .Property("parent", &Transform::GetParent, [](Transform& t, Transform* p) { t.SetParent(p); })
        .Property("childCount", &Transform::ChildCount)
        .Method("SetParent", [](Transform& t, Transform* p) { t.SetParent(p); })
        .Method("SetParent", &Transform::SetParent)
        .Method("GetChild", &Transform::GetChild)
        .Method("Find", &Transform::Find)
        .Method("TransformPoint", &Transform::TransformPoint)
        .Method("InverseTransformPoint", &Transform::InverseTransformPoint);

    using engine::Time;
    // All members are static and read through the class table, as in Engine.Time.deltaTime. Each
    // read calls the getter, so Lua sees the current value and should not cache it across frames.
    // Only fixedDeltaTime and timeScale have setters.
    Class<Time>("Engine.Time")
        .StaticProperty("deltaTime", &Time::deltaTime)
        .StaticProperty("time", &Time::time)
        .StaticProperty("unscaledDeltaTime", &Time::unscaledDeltaTime)
        .StaticProperty("unscaledTime", &Time::unscaledTime)
        .StaticProperty("realtimeSinceStartup", &Time::realtimeSinceStartup)
        .StaticProperty("frameCount", &Time::frameCount)
        .StaticProperty("fixedDeltaTime", &Time::fixedDeltaTime, &Time::setFixedDeltaTime)
        .StaticProperty("timeScale", &Time::timeScale, &Time::setTimeScale);

    // The three functions differ only in the level they hand to Write. Taking a LuaValue lets Lua
    // log numbers, tables or objects without calling tostring first, but each call takes one
    // value, not a list as print does.
    Class<engine::Debug>("Engine.Debug")
        .Static("Log", [](const LuaValue& m) { Write(engine::LogType::Log, m); })
        .Static("LogWarning", [](const LuaValue& m) { Write(engine::LogType::Warning, m); })
        .Static("LogError", [](const LuaValue& m) { Write(engine::LogType::Error, m); });
}

} // namespace luabind::detail
