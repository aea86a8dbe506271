// Shared set-up of the boot scene tests: the resource tests' engine with fresh content roots and
// log capture, the boot scene built from its JSON form with FirstScript wired to its objects, the
// boot settings and the dispatcher reset around every test, and helpers to press the buttons.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "app/AppManager.h"
#include "app/AppSettings.h"
#include "app/BootSettings.h"
#include "app/FirstScript.h"
#include "core/Loom.h"
#include "engine/ObjectJson.h"
#include "engine/UIButton.h"
#include "engine/UIText.h"
#include "lua/EngineResetManager.h"
#include "lua/LuaManager.h"
#include "platform/TapTapSDK.h"
#include "tests/resources/ContentFixture.h"

namespace boottest {

namespace fs = std::filesystem;
using restest::TempFolder;
using restest::WriteFile;

// The boot scene's objects: a root carrying FirstScript, an inactive title, the six buttons, the
// progress label and the screen-size label.
inline nlohmann::json BootSceneJson() {
    using nlohmann::json;
    auto button = [](const char* name, int id) {
        return json{
            {"name", name}, {"id", id}, {"components", json::array({json{{"type", "Engine.UIButton"}}})}};
    };
    auto label = [](const char* name, int id, int textId) {
        return json{{"name", name},
                    {"id", id},
                    {"components", json::array({json{{"type", "Engine.UIText"}, {"id", textId}}})}};
    };
    auto ref = [](int id) { return json{{"ref", id}}; };
    json children =
        json::array({json{{"name", "Title"}, {"id", 2}, {"active", false}}, button("UpdateBtn", 3),
                     button("NextBtn", 4), button("UnZipBtn", 5), button("FixBtn", 6), button("TestBtn", 7),
                     button("LoginBtn", 8), label("Jindu", 9, 10), label("StatusText", 11, 12)});
    json fields = {{"title", ref(2)},    {"updateBtn", ref(3)}, {"nextBtn", ref(4)},
                   {"unZipBtn", ref(5)}, {"fixBtn", ref(6)},    {"testBtn", ref(7)},
                   {"loginBtn", ref(8)}, {"jindu", ref(9)},     {"statusText", ref(12)}};
    return json{{"name", "Boot"},
                {"id", 1},
                {"components", json::array({json{{"type", "FirstScript"}, {"fields", fields}}})},
                {"children", children}};
}

class BootTest : public restest::ContentTest {
protected:
    BootTest() { ResetStatics(); }
    ~BootTest() override {
        if (boot_) boot_->WaitForUnzipWorker(std::chrono::seconds(10));
        ResetStatics();
    }
    static void ResetStatics() {
        BootSettings::Reset();
        Tolvik::Loom::ResetForTesting();
        AppManager::Reset();
        Tolvik::AppSettings::Reset();
        platform::TapTapScript::Reset();
        EngineResetManager::doing = false;
        EngineResetManager::resetSceneIndex = 0;
        Tolvik::LuaManager::LuaDebug = false;
        Tolvik::LuaManager::InitSearchPaths.clear();
        Tolvik::ScriptKey::Reset();
    }

    // Builds the boot scene in the active scene; FirstScript's creation callback runs here.
    FirstScript& Boot() {
        engine::GameObject* root = engine::FromJson(BootSceneJson());
        boot_ = root->GetComponent<FirstScript>();
        return *boot_;
    }
    engine::GameObject& Object(const std::string& name) const { return *boot_->GetGameObject().Find(name); }
    std::string Label(const std::string& name) const {
        return Object(name).GetComponent<engine::UIText>()->text;
    }
    std::string Jindu() const { return Label("Jindu"); }
    void Press(const std::string& button) {
        Object(button).GetComponent<engine::UIButton>()->onClick.Invoke();
    }

    engine::Ref<FirstScript> boot_;
};

} // namespace boottest
