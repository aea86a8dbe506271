#include "engine/Application.h"

#include "engine/detail/FrameState.h"

namespace engine {

using detail::State;

bool Application::isPlaying() { return State().playing; }
bool Application::isEditor() { return State().editor; }
RuntimePlatform Application::platform() { return State().platform; }
void Application::setPlatform(RuntimePlatform platform) { State().platform = platform; }
void Application::setEditor(bool editor) { State().editor = editor; }

std::string Application::packagedDataPath() {
    std::lock_guard lock(State().pathMutex);
    return State().packagedDataPath;
}
void Application::setPackagedDataPath(std::string path) {
    std::lock_guard lock(State().pathMutex);
    State().packagedDataPath = std::move(path);
}
std::string Application::persistentDataPath() {
    std::lock_guard lock(State().pathMutex);
    return State().persistentDataPath;
}
void Application::setPersistentDataPath(std::string path) {
    std::lock_guard lock(State().pathMutex);
    State().persistentDataPath = std::move(path);
}
std::string Application::temporaryCachePath() {
    std::lock_guard lock(State().pathMutex);
    return State().temporaryCachePath;
}
void Application::setTemporaryCachePath(std::string path) {
    std::lock_guard lock(State().pathMutex);
    State().temporaryCachePath = std::move(path);
}

int Application::targetFrameRate() { return State().targetFrameRate; }
void Application::setTargetFrameRate(int fps) { State().targetFrameRate = fps; }

void Application::Quit() { State().quitRequested = true; }
bool Application::isQuitRequested() { return State().quitRequested; }

int Screen::width() { return State().screenWidth; }
int Screen::height() { return State().screenHeight; }
void Screen::SetResolution(int width, int height) {
    State().screenWidth = width;
    State().screenHeight = height;
}

} // namespace engine
