#include "tools/player/BootPresses.h"

#include "app/FirstScript.h"
#include "engine/Debug.h"
#include "engine/Engine.h"
#include "engine/UIButton.h"
#include "engine/WebRequest.h"

#include <string>

namespace player {

namespace {

FirstScript* Boot() { return engine::Scenes().FindObjectOfType<FirstScript>(); }

} // namespace

void BootPresses::AfterFrame(int frame) {
    while (!Done() && presses_[next_].frame <= frame) {
        const PlayerOptions::Press& press = presses_[next_];
        FirstScript* boot = Boot();
        if (!boot) {
            engine::Debug::LogWarning("player: no boot scene to press " + press.button + " in; dropped");
            dropped_.push_back(press);
            ++next_;
            continue;
        }
        if (boot->IsDownloading() || boot->IsUnzipping()) return;
        engine::GameObject* button = boot->GetGameObject().Find(press.button);
        engine::UIButton* ui = button ? button->GetComponent<engine::UIButton>() : nullptr;
        ++next_;
        if (!ui) {
            engine::Debug::LogWarning("player: the boot scene has no button " + press.button + "; dropped");
            dropped_.push_back(press);
            continue;
        }
        engine::Debug::Log("player: pressing " + press.button + " after frame " + std::to_string(frame));
        ui->onClick.Invoke();
    }
}

std::vector<PlayerOptions::Press> BootPresses::NotMade() const {
    std::vector<PlayerOptions::Press> missed = dropped_;
    missed.insert(missed.end(), presses_.begin() + static_cast<std::ptrdiff_t>(next_), presses_.end());
    return missed;
}

bool BootPresses::BootWorkRuns() {
    FirstScript* boot = Boot();
    return boot && (boot->IsDownloading() || boot->IsUnzipping());
}

void BootPresses::WaitForBootWork(std::chrono::milliseconds timeout) {
    FirstScript* boot = Boot();
    if (!boot) return;
    if (boot->IsDownloading()) engine::WebRequest::WaitForNetwork(static_cast<int>(timeout.count()));
    if (boot->IsUnzipping()) boot->WaitForUnzipWorker(timeout);
}

} // namespace player
