// LuaBehaviour: gives a scene object a Lua controller written as a class module.
//
//   -- ui/ShopPanel.lua
//   local ShopPanel = { _DefineList = { {name = "title", type = Engine.GameObject},
//                                       {name = "price", type = "int"} } }
//   function ShopPanel.newWith(module, inst) setmetatable(inst, {__index = module}) end
//   function ShopPanel.Start(inst) print(inst.gameObject.name, inst.price) end
//   return ShopPanel
//
// InitLua makes one instance table for the object (its "gameObject" set first), requires the
// module named by LuaScriptPath, injects the values the scene's author set (SerializedObjValues:
// engine objects; SerializedValues: plain values as JSON text) under the names the module's
// "_DefineList" declares, calls the module's "newWith"(module, instance), and caches the module's
// "Start", "OnEnable", "OnDisable" and "AnimFrameEvent". The engine callbacks then call them with
// the instance table; at destruction the instance's own "OnDestroy" is called and the table
// dropped. Nothing here catches a Lua error: it reaches the caller (for engine callbacks, the
// engine's log).
//
// Declared types ("type" of a "_DefineList" entry) are host types: a class table of the binding
// layer (Engine.Vector3, Engine.GameObject, Season, StringAndColor) or a type name. The names of
// the built-in injection types are "int", "long", "float", "double", "bool", "string",
// "Engine.Vector2", "Engine.Vector3", "Engine.Vector4", "Engine.Color", "Engine.Rect",
// "Engine.Bounds", "List<int>", "List<string>", "List<Engine.Vector3>", "List<Engine.Color>" and
// "Season". A SerializedValue holds {"obj": value} with value in the JSON form of its type:
// numbers, true/false, strings; vectors {"x","y"[,"z"[,"w"]]}; colours {"r","g","b","a"};
// rectangles {"x","y","width","height"}; bounding boxes {"center": vector, "extents": vector};
// lists as arrays; Season as its number; engine objects {"instanceID": id} or null;
// StringAndColor {"s": text, "c": colour}. A text that does not read as its declared type (not
// JSON, the wrong form, a number the type cannot hold: out of range, a fraction for an integer, no
// value of the enumeration) makes InitLua fail with a message that names the
// key and the module. NaN and infinity have no JSON form: ValueToJson refuses them. The forms and
// the wrappers live in lua/detail/Injection.h. Main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "luabind/LuaFunctionHandle.h"
#include "luabind/LuaTableHandle.h"
#include "luabind/Stack.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

enum class Season : int { spring = 0, summer = 1, autumn = 2, winter = 3 };

// A text with a colour; constructible from Lua (StringAndColor.New()).
struct StringAndColor {
    std::string s;
    engine::Color c;
};

// An engine object to inject under `key`.
struct SerializedObjValue {
    std::string key;
    engine::Ref<engine::Object> value;
};

// A plain value to inject under `key`, as {"obj": value}.
struct SerializedValue {
    std::string key;
    std::string jsonStr;
};

// The records travel to and from Lua as copies (SerializedValue.New(key, json)).
template <>
struct luabind::IsValueType<SerializedObjValue> : std::true_type {};
template <>
struct luabind::IsValueType<SerializedValue> : std::true_type {};

class LuaBehaviour : public engine::Component {
    ENGINE_OBJECT(LuaBehaviour, "LuaBehaviour", engine::Component)
public:
    // A value wrapped for the injection JSON form, {"obj": value}, and its one implementation per
    // type; both are defined, with the JSON forms, in lua/detail/Injection.h.
    class IObjWrap;
    template <class T>
    class ObjWrap;

    using WrapFactory = std::function<std::unique_ptr<IObjWrap>()>;

    // Wrapper types by host type name: the built-in injection types, then the object types met by
    // JsonToValue.
    static std::map<std::string, WrapFactory>& wrapTypeDict();

    static void DeclareFields(engine::FieldList<LuaBehaviour>& fields);

    std::string LuaScriptPath;
    std::vector<SerializedObjValue> SerializedObjValues;
    std::vector<SerializedValue> SerializedValues;
    // The instance table; null until built and again after destruction.
    luabind::LuaTableHandle luaInstance;

    // The instance table, built first when there is none.
    luabind::LuaTableHandle LuaInstance();
    // Builds a new instance table and binds the module to it, replacing any earlier one.
    void InitLua();
    // Stores the path; builds the instance when there was none.
    void SetLuaScriptPath(const std::string& s);
    // Calls the module's "AnimFrameEvent"(instance, param) when it has one.
    void AnimFrameEvent(const std::string& param);

    // Whether the instance table belongs to a disposed environment (the object outlived an engine
    // reset); the first time, logged at error level. The component and its assistants then call no
    // Lua, and the destroy callback only drops the handles.
    bool LuaEnvironmentGone() {
        return luaInstance.EnvironmentDisposed() && ReportEnvironmentGone(); // checked every frame
    }

    // The value that `json` ({"obj": ...}) holds for the declared type, as Lua sees it; null when
    // the type cannot be wrapped (logged). Throws std::invalid_argument for unreadable text.
    static std::unique_ptr<IObjWrap> JsonToValue(const std::string& json, const std::string& type);
    // {"obj": value} for a value of a wrappable C++ type (defined in lua/detail/Injection.h).
    // Throws std::invalid_argument for NaN and infinity, which JSON cannot hold.
    template <class T>
    static std::string ValueToJson(const T& value);

protected:
    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    // Name -> host type, from the module's "_DefineList" (a repeated name throws).
    static std::map<std::string, std::string> ReadDefineList(const luabind::LuaTableHandle& list);
    void Inject(const luabind::LuaTableHandle& inst,
                const std::map<std::string, std::string>& declared) const;

    luabind::LuaFunctionHandle onStartFunc;
    luabind::LuaFunctionHandle onEnableFunc;
    luabind::LuaFunctionHandle onDisableFunc;
    luabind::LuaFunctionHandle animEventFunc;
    bool ReportEnvironmentGone(); // logs once; true
    bool environmentGoneReported = false;
};
