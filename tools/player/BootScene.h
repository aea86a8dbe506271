// The player's boot scene: build scene 0, whose one component FirstScript brings up the framework
// services and the login SDK. The scene's objects (title, the six developer buttons, the progress
// label and the screen-size label) are laid out here, as a scene file would lay them out.
#pragma once

#include "engine/Scene.h"

#include <nlohmann/json_fwd.hpp>
#include <string_view>

namespace player {

inline constexpr const char* kBootScenePath = "Scenes/Boot.scene";
// The names of the six developer buttons' objects.
inline constexpr std::string_view kBootButtons[] = {"UpdateBtn", "NextBtn", "UnZipBtn",
                                                    "FixBtn",    "TestBtn", "LoginBtn"};

// The scene's objects in the engine's JSON form.
nlohmann::json BootSceneJson();
// Builds them into the scene being loaded.
void BuildBootScene(engine::Scene& scene);

} // namespace player
