#include "tools/player/StopSignals.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <atomic>
#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <unistd.h>

namespace player {

namespace {

// What the handler reads and writes: lock-free atomics only.
std::atomic<int> g_received{0};
std::atomic<lua_State*> g_lua{nullptr};
pthread_t g_mainThread;

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<lua_State*>::is_always_lock_free);

constexpr int kMask = LUA_MASKCALL | LUA_MASKRET | LUA_MASKCOUNT;

void Interrupt(lua_State* L, lua_Debug*) {
    lua_sethook(L, nullptr, 0, 0);
    luaL_error(L, "interrupted");
}

// Async-signal-safe work only: atomics, pthread_self/pthread_kill, _exit, and lua_sethook, which
// Lua allows from a signal handler on the thread running the VM.
extern "C" void OnStopSignal(int signal) {
    const int savedErrno = errno;
    if (!pthread_equal(pthread_self(), g_mainThread)) {
        pthread_kill(g_mainThread, signal);
    } else {
        int none = 0;
        if (!g_received.compare_exchange_strong(none, signal)) _exit(128 + signal);
        if (lua_State* L = g_lua.load()) lua_sethook(L, &Interrupt, kMask, 1);
    }
    errno = savedErrno;
}

} // namespace

void StopSignals::Install() {
    g_mainThread = pthread_self();
    struct sigaction action {};
    action.sa_handler = &OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

int StopSignals::Received() { return g_received.load(); }

const char* StopSignals::Name(int signal) {
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "a signal";
    }
}

void StopSignals::WatchLua(lua_State* L) {
    g_lua.store(L);
    if (Received() != 0) lua_sethook(L, &Interrupt, kMask, 1);
}

void StopSignals::UnwatchLua(lua_State* L) {
    lua_State* watched = L;
    g_lua.compare_exchange_strong(watched, nullptr);
}

void StopSignals::ClearLuaInterrupt() {
    lua_State* L = g_lua.load();
    if (L && lua_gethook(L) == &Interrupt) lua_sethook(L, nullptr, 0, 0);
}

} // namespace player
