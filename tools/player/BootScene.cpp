#include "tools/player/BootScene.h"

#include <nlohmann/json.hpp>

#include "engine/ObjectJson.h"

namespace player {

nlohmann::json BootSceneJson() {
    using nlohmann::json;
    auto button = [](const char* name, int id) {
        return json{
            {"name", name}, {"id", id}, {"components", json::array({json{{"type", "Engine.UIButton"}}})}};
    };
    auto label = [](const char* name, int id, int textId, const char* text) {
        return json{
            {"name", name},
            {"id", id},
            {"components",
             json::array({json{{"type", "Engine.UIText"}, {"id", textId}, {"fields", {{"text", text}}}}})}};
    };
    auto ref = [](int id) { return json{{"ref", id}}; };
    json children =
        json::array({json{{"name", "Title"}, {"id", 2}, {"active", false}}, button("UpdateBtn", 3),
                     button("NextBtn", 4), button("UnZipBtn", 5), button("FixBtn", 6), button("TestBtn", 7),
                     button("LoginBtn", 8), label("Jindu", 9, 10, ""), label("StatusText", 11, 12, "")});
    json fields = {{"title", ref(2)},    {"updateBtn", ref(3)}, {"nextBtn", ref(4)},
                   {"unZipBtn", ref(5)}, {"fixBtn", ref(6)},    {"testBtn", ref(7)},
                   {"loginBtn", ref(8)}, {"jindu", ref(9)},     {"statusText", ref(12)}};
    return json{{"name", "Boot"},
                {"id", 1},
                {"components", json::array({json{{"type", "FirstScript"}, {"fields", fields}}})},
                {"children", children}};
}

void BuildBootScene(engine::Scene&) { engine::FromJson(BootSceneJson()); }

} // namespace player
