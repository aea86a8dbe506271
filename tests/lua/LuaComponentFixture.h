// Shared set-up of the scene-bridge tests: the Lua host over the fixture content, Lua modules
// defined in the test itself (package.preload), scene objects made inactive so that fields can be
// set before their creation callbacks, and a Lua-side call log.
#pragma once

#include "LuaFixture.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"

#include <string>

namespace luatest {

class LuaComponentTest : public LuaTest {
protected:
    void SetUp() override {
        LuaTest::SetUp();
        PackFixture();
    }

    // Makes `require(name)` run `source` (which returns the module).
    void Module(const std::string& name, const std::string& source) {
        luabind::LuaFunctionHandle open =
            Lua().DoString("return function(...)\n" + source + "\nend")[0].AsFunction();
        Lua().DoString("return package.preload")[0].AsTable().Set(name, open);
    }
    // The Lua host, with the global Record(text) that appends to the call log Calls.
    Tolvik::LuaManager& Lua() {
        Tolvik::LuaManager& lua = LuaTest::Lua();
        lua.DoString(
            "if not Record then Calls = {}; function Record(s) Calls[#Calls + 1] = tostring(s) end end");
        return lua;
    }
    // The calls the modules recorded with Record(text), joined by ",".
    std::string Calls() { return Eval("table.concat(Calls or {}, ',')").AsString(); }
    void ClearCalls() { Lua().DoString("Calls = {}"); }

    // A new inactive object; activate it to run the creation callbacks.
    engine::GameObject* Inactive(const std::string& name = "Obj") {
        engine::GameObject* go = engine::GameObject::Create(name);
        go->SetActive(false);
        return go;
    }
    // Runs one frame, then the end-of-frame destruction.
    void Frame() { eng.RunFrame(0.016f); }
};

} // namespace luatest
