// The application: platform and editor flags, screen size, frame rate, quit, and the packaged
// data, writable data and temporary cache folders. Each is settable per run and per test.
#pragma once

#include <string>

namespace engine {

enum class RuntimePlatform { Android, IPhonePlayer, LinuxPlayer, WindowsEditor, OSXEditor, LinuxEditor };

class Application {
public:
    static bool isPlaying();
    static bool isEditor();
    static RuntimePlatform platform();
    static void setPlatform(RuntimePlatform platform);
    static void setEditor(bool editor);

    // The app package's read-only data folder.
    static std::string packagedDataPath();
    static void setPackagedDataPath(std::string path);
    // The app's writable data folder.
    static std::string persistentDataPath();
    static void setPersistentDataPath(std::string path);
    static std::string temporaryCachePath();
    static void setTemporaryCachePath(std::string path);

    static int targetFrameRate();
    static void setTargetFrameRate(int fps);

    static void Quit();
    static bool isQuitRequested();
};

class Screen {
public:
    static int width();
    static int height();
    static void SetResolution(int width, int height);
};

} // namespace engine
