#include "tools/player/PlayerOptions.h"

#include "tools/player/BootScene.h"

#include <algorithm>
#include <charconv>

namespace player {

namespace {

bool ParseInt(const std::string& text, int min, int max, int& out) {
    int v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < min || v > max) return false;
    out = v;
    return true;
}

} // namespace

const char* Usage() {
    return "usage: player [options]\n"
           "  --data DIR         packaged data folder, as tolvik-packer writes it (required)\n"
           "  --writable DIR     writable data folder (default: a new temporary folder)\n"
           "  --screen WxH       screen size in pixels (default 1280x720)\n"
           "  --platform NAME    android, ios or linux (default linux)\n"
           "  --frames N         number of frames to run; 0 runs until the app quits (default 0)\n"
           "  --fps N            frame rate (default 60)\n"
           "  --realtime         pace frames to the wall clock instead of running flat out\n"
           "  --press NAME[@FRAME]\n"
           "                     press the boot scene's button NAME after frame FRAME (default 1); NAME is\n"
           "                     UpdateBtn (download the hot update), UnZipBtn (unpack it), FixBtn (delete "
           "it),\n"
           "                     TestBtn, NextBtn or LoginBtn. Repeatable; presses run in the order given, "
           "and\n"
           "                     one that comes while the download or the unzip runs waits for its end\n"
           "  --hotupdate-host HOST  the hot-update server's host (plain HTTP)\n"
           "  --hotupdate-port N     its port (default 8000)\n"
           "  --hotupdate-key FILE   the publisher's public key file (tolvik-packer keygen); without it\n"
           "                         every hot-update package is refused\n"
           "  --script-key FILE  the key the content's Lua scripts were encrypted with: the first line of\n"
           "                     FILE, as tolvik-packer --key-file reads it (default: the built-in key)\n"
           "  --version          the player's version\n"
           "  --help             this text\n"
           "With presses, the Lua host starts once they are made and the download and unzip have ended\n"
           "(as the next scene would start it); without, after the first frame.\n"
           "Engine log lines go to standard output, errors and exceptions to standard error.\n"
           "Exit status: 0 when AppMain ran and every press was made; 1 when AppMain did not run, the Lua\n"
           "host never started or a press was never made; 2 for options that cannot work; 128 + N when\n"
           "signal N stopped the run (Ctrl-C interrupts the running Lua script; a second signal ends the\n"
           "player at once).\n";
}

std::optional<std::string> ParseOptions(const std::vector<std::string>& args, PlayerOptions& out) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& v) -> bool {
            if (i + 1 >= args.size()) return false;
            v = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            out.help = true;
        } else if (a == "--realtime") {
            out.realtime = true;
        } else if (a == "--data") {
            if (!value(out.packagedDataPath)) return "--data needs a folder";
        } else if (a == "--writable") {
            if (!value(out.writableDataPath)) return "--writable needs a folder";
        } else if (a == "--screen") {
            if (!value(v)) return "--screen needs WxH";
            size_t x = v.find('x');
            if (x == std::string::npos || !ParseInt(v.substr(0, x), 1, 16384, out.screenWidth) ||
                !ParseInt(v.substr(x + 1), 1, 16384, out.screenHeight))
                return "--screen needs WxH, got '" + v + "'";
        } else if (a == "--platform") {
            if (!value(v)) return "--platform needs a name";
            if (v == "android")
                out.platform = engine::RuntimePlatform::Android;
            else if (v == "ios")
                out.platform = engine::RuntimePlatform::IPhonePlayer;
            else if (v == "linux")
                out.platform = engine::RuntimePlatform::LinuxPlayer;
            else
                return "unknown platform '" + v + "' (android, ios or linux)";
        } else if (a == "--frames") {
            if (!value(v)) return "--frames needs a whole number from 0 to 100000000";
            if (!ParseInt(v, 0, 100000000, out.frames))
                return "--frames needs a whole number from 0 to 100000000, got '" + v + "'";
        } else if (a == "--fps") {
            if (!value(v)) return "--fps needs a whole number from 1 to 1000";
            if (!ParseInt(v, 1, 1000, out.frameRate))
                return "--fps needs a whole number from 1 to 1000, got '" + v + "'";
        } else if (a == "--press") {
            if (!value(v)) return "--press needs NAME[@FRAME]";
            PlayerOptions::Press press;
            size_t at = v.find('@');
            press.button = v.substr(0, at);
            if (std::find(std::begin(kBootButtons), std::end(kBootButtons), press.button) ==
                std::end(kBootButtons))
                return "--press: no boot-scene button '" + press.button +
                       "' (UpdateBtn, UnZipBtn, FixBtn, TestBtn, NextBtn or LoginBtn)";
            if (at != std::string::npos && !ParseInt(v.substr(at + 1), 1, 100000000, press.frame))
                return "--press: the frame of '" + v + "' is not a number of 1 or more";
            out.presses.push_back(press);
        } else if (a == "--hotupdate-host") {
            if (!value(v) || v.empty()) return "--hotupdate-host needs a host";
            out.hotUpdateHost = v;
        } else if (a == "--hotupdate-port") {
            int port = 0;
            if (!value(v)) return "--hotupdate-port needs a port from 1 to 65535";
            if (!ParseInt(v, 1, 65535, port))
                return "--hotupdate-port needs a port from 1 to 65535, got '" + v + "'";
            out.hotUpdatePort = port;
        } else if (a == "--hotupdate-key") {
            if (!value(out.hotUpdateKeyFile) || out.hotUpdateKeyFile.empty())
                return "--hotupdate-key needs a file";
        } else if (a == "--script-key") {
            if (!value(out.scriptKeyFile) || out.scriptKeyFile.empty()) return "--script-key needs a file";
        } else if (a == "--version") {
            out.version = true;
        } else {
            return "unknown option '" + a + "'";
        }
    }
    return std::nullopt;
}

} // namespace player
