// The boot-scene button presses asked for on the player's command line, made between frames, and
// what the player asks of the boot scene's work (the hot-update download and unzip) meanwhile.
#pragma once

#include "tools/player/PlayerOptions.h"

#include <chrono>
#include <vector>

namespace player {

class BootPresses {
public:
    explicit BootPresses(std::vector<PlayerOptions::Press> presses) : presses_(std::move(presses)) {}

    // After frame `frame` has run: presses each button whose frame has come, in the order given.
    // While the boot scene's download or unzip runs, the next press waits for it to end (the scene
    // would ignore it). With no boot scene left, the presses are dropped with a warning.
    void AfterFrame(int frame);
    // Every press has been made or dropped.
    bool Done() const { return next_ >= presses_.size(); }
    // The presses not made: the dropped ones and those whose turn has not come, in the order given.
    std::vector<PlayerOptions::Press> NotMade() const;

    // The boot scene's download or unzip runs.
    static bool BootWorkRuns();
    // Waits at most `timeout` for that work to move on (network activity, the unzip worker's end),
    // so that a run that is not paced to the wall clock does not spend its frames while the work
    // takes real time.
    static void WaitForBootWork(std::chrono::milliseconds timeout);

private:
    std::vector<PlayerOptions::Press> presses_;
    size_t next_ = 0;
    std::vector<PlayerOptions::Press> dropped_;
};

} // namespace player
