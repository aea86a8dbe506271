// Command-line options of the player.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/Application.h"

namespace player {

struct PlayerOptions {
    std::string packagedDataPath;   // --data DIR
    std::string writableDataPath;   // --writable DIR (default: a fresh folder under the temp dir)
    int screenWidth = 1280;         // --screen WxH
    int screenHeight = 720;
    engine::RuntimePlatform platform = engine::RuntimePlatform::LinuxPlayer;  // --platform
    int frames = 0;                 // --frames N; 0 runs until the app quits
    int frameRate = 60;             // --fps N
    bool realtime = false;          // --realtime: pace frames to the wall clock
    bool help = false;
};

// Parses argv; returns an error text for bad input.
std::optional<std::string> ParseOptions(const std::vector<std::string>& args, PlayerOptions& out);
const char* Usage();

}  // namespace player
