/*
 * Makes, runs and closes one Lua VM for C++ callers. The constructor ties a shared EnvState to the
 * lua_State, so that static callbacks such as Alloc, Warn and the require searcher can find it,
 * then installs libraries, searcher, classes and text-only loading in that order. DoString and the
 * table getters enter through that state and leave the stack as they found it. Functions that Lua
 * calls and that may fail are split in two: a noexcept body reports failure as a negative count,
 * and a thin wrapper raises the error. Dispose closes the VM, and the destructor goes through it
 * when nothing is running.
 */
#include "luabind/LuaEnvironment.h"

extern "C" {
#include <lualib.h>
}

#include "engine/Debug.h"
#include "luabind/detail/Install.h"
#include "luabind/detail/Invoke.h"
#include "luabind/detail/State.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace luabind {

namespace detail {
void OpenModules(lua_State* L); // Modules.cpp
}

namespace {

// Never destroyed: an environment may close during the process's exit.
LuaEnvironment::HostHooks& HostHooksSet() {
    static auto* hooks = new LuaEnvironment::HostHooks();
    return *hooks;
}

// The Lua heap, with the environment's memory limit. It fails only while memory errors may be
// raised (State.h): elsewhere a request past the limit is granted, and a failure of the system
// allocator ends the process. Shrinking never fails, as Lua requires.
void* Alloc(void* ud, void* ptr, size_t osize, size_t nsize) noexcept {
    auto* s = static_cast<detail::EnvState*>(ud);
    // For a new table Lua passes a null ptr and LUA_TTABLE (5) as osize; taken as 5 old bytes, it
    // would make memoryUsed drift from the real total.
    const size_t old = ptr ? osize : 0; // without a block, osize names the kind of object
    if (nsize == 0) {
        std::free(ptr);
        s->memoryUsed -= old;
        return nullptr;
    }
    if (nsize <= old) {
        void* p = std::realloc(ptr, nsize);
        // Shrinking from 100 to 40 bytes takes off 60 even when realloc failed, because Lua will
        // name the block's size as 40 from now on.
        s->memoryUsed -= old - nsize;
        return p ? p : ptr; // a failed shrink keeps the larger block
    }
    const size_t growth = nsize - old;
    const bool mayFail = s->raiseMemoryErrors;
    // Written without memoryUsed + growth, which could overflow; the first test also keeps the
    // subtraction from wrapping when the heap is already past the limit. With a limit of 1000 and
    // 900 used, growth of 100 passes and 101 is refused.
    if (mayFail && s->memoryLimit &&
        (s->memoryUsed > s->memoryLimit || growth > s->memoryLimit - s->memoryUsed))
        return nullptr;
    void* p = std::realloc(ptr, nsize);
    if (!p) {
        if (mayFail) return nullptr;
        std::fputs("luabind: out of memory in the Lua heap\n", stderr);
        std::abort();
    }
    // Counted after success: a failed realloc leaves the old block valid and the total as it was.
    s->memoryUsed += growth;
    return p;
}

int Panic(lua_State* L) {
    const char* msg = lua_tostring(L, -1);
    std::fprintf(stderr, "luabind: unprotected Lua error: %s\n", msg ? msg : "(not a string)");
    std::abort();
}

// Lua warnings (errors in __gc among them) go to the engine log. "@on" / "@off" switch them.
void Warn(void* ud, const char* msg, int tocont) {
    auto* s = static_cast<detail::EnvState*>(ud);
    try {
        // A control message comes in one piece. A last piece that starts with '@' while text is
        // pending belongs to an ordinary warning, and an unknown control word is ignored.
        if (!tocont && s->warnPending.empty() && msg[0] == '@') {
            if (std::string_view(msg) == "@on")
                s->warnOn = true;
            else if (std::string_view(msg) == "@off")
                s->warnOn = false;
            return;
        }
        // Pieces are gathered even while warnings are off, so that the test above can tell a
        // continuation from a control message.
        s->warnPending += msg;
        if (tocont) return;
        if (s->warnOn) engine::Debug::LogWarning("Lua warning: " + s->warnPending);
        s->warnPending.clear();
    } catch (...) {
        s->warnPending.clear();
    }
}

// Returns a registry reference to the table; luaL_ref pops it, so the stack ends as it began. With
// mode "v" an entry does not keep its value alive.
int NewWeakTable(lua_State* L, const char* mode) {
    lua_newtable(L);
    lua_createtable(L, 0, 1);
    lua_pushstring(L, mode);
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

// luabind.FindClass(fullName) -> class table or nil.
int FindClassImpl(lua_State* L) noexcept {
    // With memory errors off, the pushes below cannot jump out over the C++ objects of this frame.
    detail::MemoryErrorScope noRaise(detail::EnvState::Of(L), false);
    try {
        if (lua_type(L, 1) != LUA_TSTRING) detail::ThrowType(L, 1, "string");
        const ClassInfo* cls = FindClass(lua_tostring(L, 1));
        if (!cls) {
            lua_pushnil(L);
            return 1;
        }
        detail::PushClassTable(L, *detail::EnvState::Of(L), *cls);
        return 1;
    } catch (const std::exception& e) {
        return detail::PushError(L,
                                 (std::string("bad argument #1 to 'FindClass' (") + e.what() + ")").c_str());
    } catch (...) {
        return detail::PushError(L, "unknown C++ exception");
    }
}

int FindClassLua(lua_State* L) {
    int n = FindClassImpl(L);
    if (n < 0) return lua_error(L);
    return n;
}

// Loading of precompiled chunks is refused everywhere scripts can load code.
constexpr const char kTextOnly[] = R"lua(
local load, loadfile, error = load, loadfile, error
function _G.load(chunk, chunkname, mode, ...)
    return load(chunk, chunkname, "t", ...)
end
function _G.loadfile(filename, mode, ...)
    return loadfile(filename, "t", ...)
end
function _G.dofile(filename)
    local f, err = loadfile(filename, "t")
    if not f then error(err, 2) end
    return f()
end
)lua";

} // namespace

LuaEnvironment::LuaEnvironment() : state_(std::make_shared<detail::EnvState>()) {
    detail::RunPendingRegistrations();
    detail::EnvState& s = *state_;
    s.owner = this;
    s.mainThread = &detail::tThreadMarker;
    // Alloc already runs inside this call, so it may rely on nothing in s that is set later, such
    // as s.L.
    lua_State* L = lua_newstate(&Alloc, &s);
    if (!L) throw std::runtime_error("luabind: cannot create a Lua state");
    // The link goes both ways: s.L leads to the VM, and the extra space leads back. Lua copies the
    // main thread's extra space into each new coroutine, so the state is found from there too.
    s.L = L;
    *static_cast<detail::EnvState**>(lua_getextraspace(L)) = &s;
    lua_atpanic(L, &Panic);
    lua_setwarnf(L, &Warn, &s);
    s.alive.store(true, std::memory_order_release);

    try {
        luaL_openlibs(L);
        s.objectCacheRef = NewWeakTable(L, "v");
        s.sharedCacheRef = NewWeakTable(L, "v");
        s.reraiseRef = NewWeakTable(L, "v");
        // Unlike the three tables above, this one holds its values strongly.
        lua_newtable(L);
        s.classTablesRef = luaL_ref(L, LUA_REGISTRYINDEX);

        // require: the preload table, then our loaders; nothing from disk.
        lua_getglobal(L, "package");
        lua_getfield(L, -1, "searchers");
        lua_pushcfunction(L, &LuaEnvironment::Searcher);
        lua_rawseti(L, -2, 2);
        // Of the four standard searchers, slot 1 (preload) stays, slot 2 is now ours, and 4 and 3
        // are cleared. Going from the end leaves no hole in the list.
        for (lua_Integer i = static_cast<lua_Integer>(lua_rawlen(L, -1)); i > 2; --i) {
            lua_pushnil(L);
            lua_rawseti(L, -2, i);
        }
        lua_pop(L, 1);
        lua_pushnil(L);
        lua_setfield(L, -2, "loadlib");
        lua_pop(L, 1);

        detail::OpenModules(L);
        detail::InstallAll(L, s);

        lua_newtable(L);
        lua_pushcfunction(L, &FindClassLua);
        lua_setfield(L, -2, "FindClass");
        lua_setglobal(L, "luabind");

        // Needs the standard libraries open, since the chunk keeps the original functions as
        // locals. Its wrappers pass "t" whatever mode the script gave, and forward the environment
        // through "..." so that an omitted one stays distinct from nil. The "=" makes Lua show the
        // chunk name as it is.
        DoString(kTextOnly, "=luabind");
        lua_settop(L, 0);
        lua_pushcfunction(L, &detail::MessageHandler); // the resting handler (State.h)
        if (HostHooksSet().opened) HostHooksSet().opened(*this);
    } catch (...) {
        // The destructor does not run for an object whose constructor threw, so the VM is closed
        // here, while s still exists for Alloc to use.
        s.alive.store(false);
        lua_close(L);
        s.L = nullptr;
        throw;
    }
}

LuaEnvironment::~LuaEnvironment() {
    detail::EnvState& s = *state_;
    if (!s.L || s.disposing) return;
    // Dispose throws in the opposite cases, and an exception must not leave a destructor.
    if (s.OnMainThread() && !IsRunning()) {
        Dispose();
        return;
    }
    // Destroyed while its own Lua code runs (or from another thread): closing the VM would free
    // the frames being executed. It is cut off from its handles and left behind.
    engine::Debug::LogError("luabind: a Lua environment was destroyed while running; its VM is left open");
    {
        // Flag and queue change under one lock, so another holder of the lock never sees the
        // environment closed with releases still queued.
        std::lock_guard lock(s.releaseMutex);
        s.alive.store(false, std::memory_order_release);
        s.pendingReleases.clear();
    }
    // A require by code still running in the VM now finds no owner and so does not touch the
    // destroyed loaders_.
    s.owner = nullptr;
    // This copy is never deleted, which keeps the EnvState that Alloc and the extra space point to
    // alive.
    new std::shared_ptr<detail::EnvState>(state_); // the VM still points at the state
}

void LuaEnvironment::AddLoader(ScriptLoader loader) {
    detail::Enter(*state_);
    loaders_.push_back(std::move(loader));
}

LuaValues LuaEnvironment::DoString(std::string_view chunk, const std::string& chunkName) {
    lua_State* L = detail::Enter(*state_);
    detail::StackGuard guard(L);
    detail::CheckStack(L, 3);
    // With just the resting handler on the stack, this is 2: the chunk goes to 3, and its results
    // start there once it has run.
    int handler = lua_gettop(L) + 1;
    lua_pushcfunction(L, &detail::MessageHandler);
    if (detail::LoadText(L, chunk.data(), chunk.size(), chunkName.c_str()) != LUA_OK) {
        // Copied before the throw, as the guard then takes the Lua string off the stack.
        std::string msg = lua_tostring(L, -1);
        throw LuaError(msg);
    }
    detail::PCall(L, handler, 0, LUA_MULTRET);
    return detail::CollectResults(L, handler);
}

LuaTableHandle LuaEnvironment::NewTable() {
    lua_State* L = detail::Enter(*state_);
    detail::StackGuard guard(L);
    lua_newtable(L);
    return LuaTableHandle::FromStack(L, -1);
}

LuaTableHandle LuaEnvironment::Globals() {
    lua_State* L = detail::Enter(*state_);
    detail::StackGuard guard(L);
    lua_pushglobaltable(L);
    return LuaTableHandle::FromStack(L, -1);
}

void LuaEnvironment::Tick() {
    detail::EnvState& s = *state_;
    if (!s.alive.load(std::memory_order_acquire)) return;
    lua_State* L = detail::Enter(s);
    // Drained before the collector step, so that objects released here can already be collected by
    // it.
    s.DrainReleases();
    if (s.tickStepKiB == 0) return;
    // This also makes IsRunning true, so a finalizer that calls Dispose gets an exception instead
    // of closing the VM in the middle of a collection.
    ++s.callDepth; // finalizers may run Lua code
    lua_gc(L, LUA_GCSTEP, s.tickStepKiB);
    --s.callDepth;
}

void LuaEnvironment::SetTickCollectorStep(size_t kib) {
    // The cap is applied before the cast, so the value fits an int: 2000000 is stored, and read
    // back, as 1048576.
    state_->tickStepKiB = static_cast<int>(std::min<size_t>(kib, 1 << 20)); // at most 1 GiB of work
}

size_t LuaEnvironment::TickCollectorStep() const { return static_cast<size_t>(state_->tickStepKiB); }

void LuaEnvironment::Dispose() {
    detail::EnvState& s = *state_;
    if (!s.L || s.disposing) return;
    if (!s.OnMainThread()) throw std::logic_error(kWrongThread);
    if (IsRunning()) throw std::logic_error(kDisposeWhileRunning);
    // Runs after the checks and before alive is cleared, so the hook still has a working
    // environment.
    if (HostHooksSet().closing) HostHooksSet().closing(*this);
    {
        std::lock_guard lock(s.releaseMutex);
        s.alive.store(false, std::memory_order_release);
        s.pendingReleases.clear();
    }
    // A __gc run by lua_close may reach Dispose or the destructor again; both return at once while
    // this is set.
    s.disposing = true;
    lua_close(s.L); // runs every __gc; handles released meanwhile are no-ops
    s.L = nullptr;
    s.disposing = false;
    // Owner and loaders_ are cleared after the close because finalizers may still call From or
    // require. The other tables describe objects of the VM that is now gone.
    s.owner = nullptr;
    s.metatableRefs.clear();
    s.metatablePtrs.clear();
    s.classTableRefs.clear();
    s.classByMetatable.clear();
    s.engineClassCache.clear();
    loaders_.clear();
}

void LuaEnvironment::SetMemoryLimit(size_t bytes) { state_->memoryLimit = bytes; }

size_t LuaEnvironment::MemoryLimit() const { return state_->memoryLimit; }

bool LuaEnvironment::IsDisposed() const { return state_->L == nullptr; }

bool LuaEnvironment::IsRunning() const {
    const detail::EnvState& s = *state_;
    if (!s.L) return false;
    if (s.callDepth > 0) return true;
    lua_Debug ar;
    // Level 0 exists when a function is active on the main Lua thread, which catches calls that
    // did not raise callDepth. Other threads do not inspect the VM's stack.
    return s.OnMainThread() && lua_getstack(s.L, 0, &ar) != 0;
}

lua_State* LuaEnvironment::State() const { return state_->L; }

LuaEnvironment* LuaEnvironment::From(lua_State* L) {
    detail::EnvState* s = detail::EnvState::Of(L);
    return s ? s->owner : nullptr;
}

detail::EnvState& detail::EnvState::For(const LuaEnvironment& env) { return *env.state_; }

// The qualified name is needed, since the member hides the free function.
const ClassInfo* LuaEnvironment::ClassOf(const LuaValue& value) const { return luabind::ClassOf(value); }

const ClassInfo* ClassOf(const LuaValue& value) {
    if (!value.IsTable()) return nullptr;
    lua_State* L = value.EnterRef();
    detail::StackGuard guard(L);
    value.Push(L);
    return detail::ClassOfTable(L, *detail::EnvState::Of(L), -1);
}

int LuaEnvironment::Searcher(lua_State* L) {
    int n = SearchLoaders(L);
    if (n < 0) return lua_error(L); // raised after SearchLoaders' C++ locals are gone
    return n;
}

// Follows the searcher protocol of require: a hit returns the compiled chunk and its name, a miss
// returns one string for the "not found" message, and -1 means an error value is on top.
int LuaEnvironment::SearchLoaders(lua_State* L) noexcept {
    detail::MemoryErrorScope noRaise(detail::EnvState::Of(L), false);
    try {
        detail::EnvState* s = detail::EnvState::Of(L);
        LuaEnvironment* env = s ? s->owner : nullptr;
        size_t len = 0;
        const char* raw = lua_tolstring(L, 1, &len);
        if (!raw) return detail::PushError(L, "module name expected");
        std::string name(raw, len);
        // Size and element are read afresh each round, so a loader added during the search is
        // tried in the same search.
        for (size_t i = 0; env && i < env->loaders_.size(); ++i) {
            ScriptLoader loader = env->loaders_[i]; // a loader may add loaders meanwhile
            // Each loader starts from the original name. If the first rewrites "ui.menu" to
            // "ui/menu.lua" and then has nothing, the second still receives "ui.menu".
            std::string chunk = name;
            std::optional<Bytes> bytes = loader(chunk);
            // Empty text is a hit, a script that does nothing; a missing value passes the search
            // on.
            if (!bytes) continue;
            const char* data = reinterpret_cast<const char*>(bytes->data());
            size_t size = bytes->size();
            if (size >= 3 && std::string_view(data, 3) == "\xEF\xBB\xBF") { // a UTF-8 byte order mark
                data += 3;
                size -= 3;
            }
            // The "@" marks a file name for Lua, so messages read like "ui/menu.lua:3:".
            std::string chunkName = "@" + chunk;
            // A script that does not compile ends the search; later loaders are not asked. The
            // message is built before the pop, while Lua's text is still on the stack.
            if (detail::LoadText(L, data, size, chunkName.c_str()) != LUA_OK) {
                std::string msg =
                    "error loading module '" + name + "' from '" + chunk + "':\n\t" + lua_tostring(L, -1);
                lua_pop(L, 1);
                lua_pushlstring(L, msg.data(), msg.size());
                return -1;
            }
            lua_pushlstring(L, chunk.data(), chunk.size());
            return 2;
        }
        std::string msg = "no script loader has '" + name + "'";
        lua_pushlstring(L, msg.data(), msg.size());
        return 1;
    } catch (const std::exception& e) {
        return detail::PushError(L, e.what());
    } catch (...) {
        return detail::PushError(L, "unknown C++ exception in a script loader");
    }
}

// Replaces both hooks at once. Dispose looks them up when it runs, so environments already open
// get the new closing hook.
void LuaEnvironment::SetHostHooks(HostHooks hooks) { HostHooksSet() = std::move(hooks); }

} // namespace luabind
