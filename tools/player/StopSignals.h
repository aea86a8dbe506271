// Stopping the player from outside: SIGINT (Ctrl-C), SIGTERM and SIGHUP.
//
// The first of them asks the run to end (Received() turns non-zero; the frame loop ends and the
// run cleans up as at any end) and interrupts the Lua script running at that moment: a hook set
// on the watched Lua VM raises the error "interrupted" in it at its next instruction, once, so an
// endless loop ends like any script error. A second signal ends the process at once, with the exit
// status 128 + its number, cleaning up nothing.
//
// Only the VM's main thread is interrupted, and the coroutines made after the signal: a script
// looping inside a coroutine made before it needs the second signal.
#pragma once

struct lua_State;

namespace player {

class StopSignals {
public:
    // Installs the handlers. The calling thread is the main thread, the one that runs Lua; a
    // signal delivered to another thread is passed on to it.
    static void Install();
    // The number of the first stop signal received, or 0.
    static int Received();
    // "SIGINT", "SIGTERM", "SIGHUP".
    static const char* Name(int signal);

    // The Lua VM a stop signal interrupts: one at a time, the newest. Watched after a signal, it is
    // interrupted at once. Main thread.
    static void WatchLua(lua_State* L);
    static void UnwatchLua(lua_State* L);
    // Takes back an interruption that has not reached Lua yet, so that the Lua code of the run's
    // clean-up runs. Main thread, after a signal.
    static void ClearLuaInterrupt();
};

} // namespace player
