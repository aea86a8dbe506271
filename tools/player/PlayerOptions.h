// Command-line options of the player.
#pragma once

#include "engine/Application.h"

#include <optional>
#include <string>
#include <vector>

namespace player {

struct PlayerOptions {
    // A boot-scene button to press after a frame has run.
    struct Press {
        std::string button; // the button object's name, one of kBootButtons
        int frame = 1;
        friend bool operator==(const Press&, const Press&) = default;
    };

    std::string packagedDataPath; // --data DIR (required)
    std::string writableDataPath; // --writable DIR (default: a fresh folder under the temp dir)
    int screenWidth = 1280;       // --screen WxH
    int screenHeight = 720;
    engine::RuntimePlatform platform = engine::RuntimePlatform::LinuxPlayer; // --platform
    int frames = 0;             // --frames N; 0 runs until the app quits
    int frameRate = 60;         // --fps N
    bool realtime = false;      // --realtime: pace frames to the wall clock
    std::vector<Press> presses; // --press NAME[@FRAME], in the order given
    // The boot settings (BootSettings); what is not given keeps its built-in value.
    std::optional<std::string> hotUpdateHost; // --hotupdate-host HOST
    std::optional<int> hotUpdatePort;         // --hotupdate-port N
    std::string hotUpdateKeyFile;             // --hotupdate-key FILE: the publisher's public key file
    std::string scriptKeyFile;                // --script-key FILE: the key of the content's scripts
    bool help = false;
    bool version = false;
};

// Parses argv; returns an error text for bad input.
std::optional<std::string> ParseOptions(const std::vector<std::string>& args, PlayerOptions& out);
const char* Usage();

} // namespace player
