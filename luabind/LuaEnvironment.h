// LuaEnvironment: one Lua 5.4 VM with the framework's classes and native modules installed.
//
//   luabind::LuaEnvironment env;
//   env.AddLoader([](std::string& name) -> std::optional<luabind::Bytes> { ... });
//   luabind::LuaValues r = env.DoString("return require 'AppMain'", "chunk");
//   env.Tick();      // once per frame
//   env.Dispose();   // handles made by it now throw LuaError(kEnvironmentDisposed)
//
// What a new environment holds: the standard libraries; `require` with two searchers, the preload
// table and then the script loaders added with AddLoader (the searchers for Lua files and C
// libraries on disk are gone, and so is package.loadlib); `load`, `loadfile` and `dofile` accept
// text only, as do the script loaders and DoString (precompiled chunks are refused); the native
// modules "cjson", "zlib", "socket.core", "socket", "xxtea" and "pack" in package.preload; every
// registered class (Class.h) at its full name; and `luabind.FindClass(fullName)`.
//
// Errors: DoString and every handle call run in protected mode and throw LuaError with the
// message and traceback. C++ exceptions thrown inside bound functions and loaders become Lua
// errors. Warnings (for instance errors inside __gc) go to the engine log at warning level.
//
// Memory: running out of Lua memory (past SetMemoryLimit, or when the system allocator fails) while
// Lua code or a protected call runs is Lua's ordinary "not enough memory" error: pcall catches it,
// and DoString and the handle calls throw it as LuaError. The layer's own C++ work between Lua
// calls (pushing arguments, taking references, converting results, the body of a bound function)
// cannot let a Lua error through its frames: there the limit is not applied, and a failure of the
// system allocator ends the process with "luabind: out of memory in the Lua heap". The functions
// of the native modules cjson, zlib and socket run the same way (they would leak their own buffers
// otherwise): they may take the heap past the limit, and the Lua code after them then fails.
//
// Threads: everything runs on the thread that made the environment; handles may be released
// (destroyed) on any thread.
#pragma once

#include "luabind/Class.h"
#include "luabind/ClassRegistry.h"
#include "luabind/LuaFunctionHandle.h"
#include "luabind/LuaTableHandle.h"
#include "luabind/LuaValue.h"
#include "luabind/Stack.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace luabind {

namespace detail {
struct EnvState;
}

class LuaEnvironment {
public:
    // A script loader: called with the module name that `require` received, which it may rewrite
    // (the rewritten text names the chunk in error messages and tracebacks); returns the script's
    // text, or nothing when it does not have the module. It may throw: `require` then fails with
    // the exception's text.
    using ScriptLoader = std::function<std::optional<Bytes>(std::string& moduleName)>;

    LuaEnvironment();
    ~LuaEnvironment(); // disposes (a running environment is left to leak, with an error logged)
    LuaEnvironment(const LuaEnvironment&) = delete;
    LuaEnvironment& operator=(const LuaEnvironment&) = delete;

    // Appends a loader; `require` tries the loaders in the order they were added.
    void AddLoader(ScriptLoader loader);

    // Runs `chunk` (text only) in the global scope under `chunkName` and returns all its results.
    LuaValues DoString(std::string_view chunk, const std::string& chunkName = "chunk");

    // A new empty table.
    LuaTableHandle NewTable();
    // The global table.
    LuaTableHandle Globals();

    // The most bytes the Lua heap may hold; 0 (the default) is no limit. A limit below what the
    // heap holds now makes the next allocation that may fail, fail.
    void SetMemoryLimit(size_t bytes);
    size_t MemoryLimit() const;

    // Per frame: releases the references queued by other threads and, with a step budget set,
    // steps the garbage collector by that many KiB of work. Without one (the default) the tick
    // does not collect: Lua's incremental collector runs at its own pace, driven by allocation.
    void Tick();
    // The collector work of each Tick, in KiB; 0 (the default) is none.
    void SetTickCollectorStep(size_t kib);
    size_t TickCollectorStep() const;

    // Closes the VM. Idempotent. Throws std::logic_error(kDisposeWhileRunning), and changes
    // nothing, when called while Lua code of this environment is running (from Lua).
    void Dispose();
    bool IsDisposed() const;
    // Lua code of this environment is running: the caller was reached from Lua.
    bool IsRunning() const;

    // The registered class of a class table (the "type" objects Lua passes around), or null.
    const ClassInfo* ClassOf(const LuaValue& value) const;

    // The raw VM, for the layer's own native code; null once disposed. While no Lua code runs its
    // stack holds one value, the layer's message handler: leave it there.
    lua_State* State() const;
    // The environment of a lua_State made by this layer (or of one of its coroutines), or null.
    static LuaEnvironment* From(lua_State* L);

    // A host program's own additions to every environment (the player's `print`, its watch for
    // Ctrl-C): `opened` runs when an environment has been made, before its maker gets it;
    // `closing` runs when its VM is about to close, once (not for one left open at destruction).
    // An exception from `opened` fails the environment's construction; `closing` must not throw.
    // Main thread; set before the first environment is made; {} clears them.
    struct HostHooks {
        std::function<void(LuaEnvironment&)> opened;
        std::function<void(LuaEnvironment&)> closing;
    };
    static void SetHostHooks(HostHooks hooks);

private:
    friend struct detail::EnvState;
    std::shared_ptr<detail::EnvState> state_;
    std::vector<ScriptLoader> loaders_;

    static int Searcher(lua_State* L);
    static int SearchLoaders(lua_State* L) noexcept;
};

// The registered class of a class table, through the value's own environment; null otherwise.
const ClassInfo* ClassOf(const LuaValue& value);

} // namespace luabind
