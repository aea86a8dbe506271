// What the Lua-bound components cost each frame, against the raw Lua C API in the same binary.
//
//   1. Per-frame update: one engine frame over 1,000 UpdateLBehaviour components, and one over
//      1,000 LuaBehaviour components with a LuaUpdateAssistant, each Lua "Update" doing one field
//      increment; against a C++ loop calling the same Lua functions on the very instance tables of
//      the same scene with lua_rawgeti + lua_pcall (goal: ratio <= 1.3). The frame includes the Lua
//      host's tick, which no longer steps the collector; what the tick costs alone is printed too.
//   1b. The host's tick alone on a heap of about 300 KiB and on one of 30 MiB of live data (goal: at
//      most 1 us per frame), and a frame whose one component makes 1,000 garbage tables on the
//      30 MiB heap, against the same frame with the host's tick switched off (goal: ratio <= 1.1),
//      with the heap's peak over its live data (goal: at most 2.2): Lua's own incremental collector,
//      paced by allocation, is what keeps the heap down.
//   2. Event assistants: 1,000 drags (LuaOnPointHandleAssistant) and 1,000 collision stays
//      (LuaOnCollisionAssistant), each handed to the assistant through the engine's handler
//      interface, the Lua handler doing one field increment; against lua_pcall of the same handlers
//      with the same arguments, the instance table and a new userdata holding a copy of the
//      record, which is what the assistants hand over (goal: ratio <= 1.5). The ratio against a
//      record made once and reused is printed for information.
//   3. Steady-state allocations: C++ heap allocations (this program's operator new) and Lua
//      allocator calls per frame over 1,000 frames of the per-frame-update scenes after warm-up
//      (goal: 0 per frame for both; the scripts there make no garbage of their own).
//   4. Memory per component: C++ and Lua heap bytes per component bound to an empty table.
//
// The timed benchmarks run interleaved, ten repetitions each by default; the ratios come from the
// medians. Flags given on the command line are passed on to Google Benchmark.
#include "bench/common/MedianRatio.h"
#include "engine/Collision.h"
#include "engine/Engine.h"
#include "engine/EventSystem.h"
#include "engine/GameObject.h"
#include "lua/LuaBehaviour.h"
#include "lua/LuaManager.h"
#include "lua/LuaOnCollisionAssistant.h"
#include "lua/LuaOnPointHandleAssistant.h"
#include "lua/LuaUpdateAssistant.h"
#include "lua/UpdateLBehaviour.h"
#include "tests/common/HeapCount.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kCount = 1000;

// The scripts: a factory module for the LBehaviour family, a class module for LuaBehaviour, and
// the two empty ones of the memory figures.
constexpr const char* kCounter = R"lua(
BenchInstances = BenchInstances or {}
local Counter = {}
Counter.__index = Counter
function Counter.new()
    local inst = setmetatable({n = 0}, Counter)
    BenchInstances[#BenchInstances + 1] = inst
    return inst
end
function Counter:Update() self.n = self.n + 1 end
return Counter
)lua";
constexpr const char* kBehaviour = R"lua(
local Instance = {}
Instance.__index = Instance
function Instance:Update() self.n = self.n + 1 end
function Instance:OnDrag(e) self.n = self.n + 1 end
function Instance:OnCollisionStay(c) self.n = self.n + 1 end
BenchInstances = BenchInstances or {}
return { newWith = function(module, inst)
    inst.n = 0
    setmetatable(inst, Instance)
    BenchInstances[#BenchInstances + 1] = inst
end }
)lua";
constexpr const char* kGarbage = R"lua(
local Garbage = {}
Garbage.__index = Garbage
function Garbage.new() return setmetatable({}, Garbage) end
function Garbage:Update() for i = 1, 1000 do local t = {i} end end
return Garbage
)lua";
constexpr const char* kEmptyFactory = "return { new = function() return {} end }";
constexpr const char* kEmptyClass = "return { newWith = function() end }";

// The script folder of the run, removed at exit.
class Scripts {
public:
    Scripts() : root_(fs::temp_directory_path() / ("tolvik-bench-components-" + std::to_string(::getpid()))) {
        fs::remove_all(root_);
        fs::create_directories(root_ / "bench");
        Write("AppMain.lua", "-- nothing to start");
        Write("bench/Counter.lua", kCounter);
        Write("bench/Behaviour.lua", kBehaviour);
        Write("bench/EmptyFactory.lua", kEmptyFactory);
        Write("bench/Garbage.lua", kGarbage);
        Write("bench/EmptyClass.lua", kEmptyClass);
    }
    ~Scripts() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    std::string Root() const { return root_.string(); }

private:
    void Write(const std::string& name, const char* text) { std::ofstream(root_ / name) << text; }
    fs::path root_;
};

const Scripts& TheScripts() {
    static Scripts s;
    return s;
}

// An engine with the Lua host over the script folder; no fixed steps.
struct Host {
    engine::Engine eng;
    Tolvik::LuaManager* lua;

    Host() {
        engine::Time::setFixedDeltaTime(1000.0f);
        Tolvik::LuaManager::LuaDebug = true;
        Tolvik::LuaManager::InitSearchPaths = {TheScripts().Root()};
        lua = Tolvik::LuaManager::Instance();
    }
    lua_State* L() const { return lua->LuaEnv()->State(); }
    void Frame() { eng.RunFrame(0.016f); }
};

void Record(benchmark::State& state) { state.SetItemsProcessed(state.iterations() * kCount); }

// Objects with an UpdateLBehaviour bound to `module`.
std::vector<engine::GameObject*> AddLBehaviours(int n, const char* module) {
    std::vector<engine::GameObject*> objects;
    for (int i = 0; i < n; ++i) {
        engine::GameObject* go = engine::GameObject::Create("L" + std::to_string(i));
        go->SetActive(false);
        go->AddComponent<Tolvik::UpdateLBehaviour>()->moduleName = module;
        go->SetActive(true);
        objects.push_back(go);
    }
    return objects;
}

// Objects with a LuaBehaviour bound to `module` and the assistant A.
template <class A>
std::vector<A*> AddLuaBehaviours(int n, const char* module) {
    std::vector<A*> assistants;
    for (int i = 0; i < n; ++i) {
        engine::GameObject* go = engine::GameObject::Create("B" + std::to_string(i));
        go->SetActive(false);
        go->AddComponent<LuaBehaviour>()->LuaScriptPath = module;
        assistants.push_back(go->AddComponent<A>());
        go->SetActive(true);
    }
    return assistants;
}

// ---- 1. per-frame update -----------------------------------------------------------------------

// The raw loops run over the very instance tables that the components of the same scene built (the
// modules list them in BenchInstances), so that both sides touch the same Lua memory.
struct RawTargets {
    std::vector<int> instances, functions; // registry references
};
RawTargets ReadRawTargets(lua_State* L, const char* key) {
    RawTargets t;
    lua_getglobal(L, "BenchInstances");
    for (lua_Integer i = 1; i <= kCount; ++i) {
        lua_rawgeti(L, -1, i);
        lua_getfield(L, -1, key);
        t.functions.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
        t.instances.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
    }
    lua_pop(L, 1);
    return t;
}

// handler(instance[, record]) for every target with raw lua_pcall; `pushArgs` pushes the arguments
// after the instance and returns their number.
template <class PushArgs>
void RawCalls(benchmark::State& state, lua_State* L, const RawTargets& t, PushArgs&& pushArgs) {
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, t.functions[i]);
            lua_rawgeti(L, LUA_REGISTRYINDEX, t.instances[i]);
            if (lua_pcall(L, 1 + pushArgs(), 0, 0) != LUA_OK) {
                state.SkipWithError(lua_tostring(L, -1));
                lua_pop(L, 1);
                return;
            }
        }
    }
    Record(state);
}

void BM_FrameUpdateLBehaviour(benchmark::State& state) {
    Host host;
    AddLBehaviours(kCount, "bench.Counter");
    host.Frame(); // first-frame callbacks
    for (auto _ : state)
        host.Frame();
    Record(state);
}

void BM_RawUpdateLBehaviourInstances(benchmark::State& state) {
    Host host;
    AddLBehaviours(kCount, "bench.Counter");
    host.Frame();
    RawCalls(state, host.L(), ReadRawTargets(host.L(), "Update"), [] { return 0; });
}

void BM_FrameUpdateLuaBehaviour(benchmark::State& state) {
    Host host;
    AddLuaBehaviours<LuaUpdateAssistant>(kCount, "bench.Behaviour");
    host.Frame();
    for (auto _ : state)
        host.Frame();
    Record(state);
}

void BM_RawUpdateLuaBehaviourInstances(benchmark::State& state) {
    Host host;
    AddLuaBehaviours<LuaUpdateAssistant>(kCount, "bench.Behaviour");
    host.Frame();
    RawCalls(state, host.L(), ReadRawTargets(host.L(), "Update"), [] { return 0; });
}

// For information: what the host's per-frame tick (a step of the Lua collector) costs alone in the
// scene of 1,000 UpdateLBehaviour.
void BM_HostTick(benchmark::State& state) {
    Host host;
    AddLBehaviours(kCount, "bench.Counter");
    host.Frame();
    luabind::LuaEnvironment& env = *host.lua->LuaEnv();
    for (auto _ : state)
        env.Tick();
    Record(state);
    state.counters["lua_heap_kB"] = lua_gc(host.L(), LUA_GCCOUNT);
}

// ---- 1b. the tick and the collector on a large heap ----------------------------------------------

// Live data of about `kib` KiB in the global Live, then a full collection. Returns the heap in KiB.
double MakeLiveData(lua_State* L, int kib) {
    lua_pushinteger(L, kib);
    lua_setglobal(L, "LiveKiB");
    luaL_dostring(L, R"lua(
        Live = {}
        local i = 0
        while collectgarbage("count") < LiveKiB do
            i = i + 1
            Live[i] = {i, i * 2, "entry " .. i}
        end
        collectgarbage()
        collectgarbage())lua");
    return lua_gc(L, LUA_GCCOUNT) + lua_gc(L, LUA_GCCOUNTB) / 1024.0;
}

constexpr int kLargeHeapKiB = 30 * 1024;

// The highest ratio of the Lua heap over its live data seen after a frame, by benchmark.
std::map<std::string, double>& PeakOverLive() {
    static std::map<std::string, double> peaks;
    return peaks;
}

void BM_HostTickLargeHeap(benchmark::State& state) {
    Host host;
    MakeLiveData(host.L(), kLargeHeapKiB);
    luabind::LuaEnvironment& env = *host.lua->LuaEnv();
    for (auto _ : state)
        env.Tick();
    Record(state);
    state.counters["lua_heap_kB"] = lua_gc(host.L(), LUA_GCCOUNT);
}

// One engine frame whose one UpdateLBehaviour makes 1,000 garbage tables, on a 30 MiB heap; with
// the host's tick (the LuaManager's update) on or off.
void GarbageFrames(benchmark::State& state, bool tick, const char* name) {
    Host host;
    double live = MakeLiveData(host.L(), kLargeHeapKiB);
    AddLBehaviours(1, "bench.Garbage");
    host.Frame();
    host.lua->SetEnabled(tick);
    double peak = 0;
    for (auto _ : state) {
        host.Frame();
        peak = std::max(peak, lua_gc(host.L(), LUA_GCCOUNT) + lua_gc(host.L(), LUA_GCCOUNTB) / 1024.0);
    }
    Record(state);
    double& worst = PeakOverLive()[name];
    worst = std::max(worst, peak / live);
    state.counters["peak_over_live"] = peak / live;
}

void BM_GarbageFrameLargeHeap(benchmark::State& state) {
    GarbageFrames(state, true, "BM_GarbageFrameLargeHeap");
}

void BM_GarbageFrameLargeHeapWithoutTick(benchmark::State& state) {
    GarbageFrames(state, false, "BM_GarbageFrameLargeHeapWithoutTick");
}

// ---- 2. event assistants -------------------------------------------------------------------------

// A new userdata holding a copy of `record`, with a metatable, as any binding hands a record over.
// [-0, +1]
template <class T>
int PushRecordCopy(lua_State* L, const T& record, int metatableRef) {
    static_assert(std::is_trivially_copyable_v<T>);
    void* box = lua_newuserdatauv(L, sizeof(T), 0);
    std::memcpy(box, &record, sizeof(T));
    lua_rawgeti(L, LUA_REGISTRYINDEX, metatableRef);
    lua_setmetatable(L, -2);
    return 1;
}

int NewMetatable(lua_State* L) {
    lua_newtable(L);
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

const engine::PointerEventData kDrag{engine::PointerButton::Left, {3, 4}, {1, 2}, 0};

struct DragScene {
    Host host;
    std::vector<LuaOnPointHandleAssistant*> assistants =
        AddLuaBehaviours<LuaOnPointHandleAssistant>(kCount, "bench.Behaviour");
    DragScene() { host.Frame(); }
};

void BM_DragDeliveries(benchmark::State& state) {
    DragScene scene;
    engine::PointerEventData e = kDrag;
    for (auto _ : state)
        for (engine::IDragHandler* h : scene.assistants)
            h->OnDrag(e);
    Record(state);
}

void BM_RawDragDeliveries(benchmark::State& state) {
    DragScene scene;
    lua_State* L = scene.host.L();
    int mt = NewMetatable(L);
    RawCalls(state, L, ReadRawTargets(L, "OnDrag"), [&] { return PushRecordCopy(L, kDrag, mt); });
}

// For information: one record made before the loop, handed to every call.
void BM_ReusedRecordRawDrags(benchmark::State& state) {
    DragScene scene;
    lua_State* L = scene.host.L();
    PushRecordCopy(L, kDrag, NewMetatable(L));
    int record = luaL_ref(L, LUA_REGISTRYINDEX);
    RawCalls(state, L, ReadRawTargets(L, "OnDrag"), [&] {
        lua_rawgeti(L, LUA_REGISTRYINDEX, record);
        return 1;
    });
}

struct CollisionScene {
    Host host;
    std::vector<LuaOnCollisionAssistant*> assistants =
        AddLuaBehaviours<LuaOnCollisionAssistant>(kCount, "bench.Behaviour");
    engine::GameObject* wall = engine::GameObject::Create("Wall");
    engine::Collision contact{wall->AddComponent<engine::Collider>(), wall, {0, -2, 0}};
    CollisionScene() { host.Frame(); }
};

void BM_CollisionStayDeliveries(benchmark::State& state) {
    CollisionScene scene;
    for (auto _ : state)
        for (engine::ICollisionListener* l : scene.assistants)
            l->OnCollisionStay(scene.contact);
    Record(state);
}

void BM_RawCollisionStayDeliveries(benchmark::State& state) {
    CollisionScene scene;
    lua_State* L = scene.host.L();
    int mt = NewMetatable(L);
    RawCalls(state, L, ReadRawTargets(L, "OnCollisionStay"),
             [&] { return PushRecordCopy(L, scene.contact, mt); });
}

constexpr int kRepetitions = 10;
#define TIMED(fn)                                                                                            \
    BENCHMARK(fn)->Repetitions(kRepetitions)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond)
TIMED(BM_FrameUpdateLBehaviour);
TIMED(BM_RawUpdateLBehaviourInstances);
TIMED(BM_FrameUpdateLuaBehaviour);
TIMED(BM_RawUpdateLuaBehaviourInstances);
TIMED(BM_HostTick);
TIMED(BM_HostTickLargeHeap);
TIMED(BM_GarbageFrameLargeHeap);
TIMED(BM_GarbageFrameLargeHeapWithoutTick);
TIMED(BM_DragDeliveries);
TIMED(BM_RawDragDeliveries);
TIMED(BM_ReusedRecordRawDrags);
TIMED(BM_CollisionStayDeliveries);
TIMED(BM_RawCollisionStayDeliveries);

// ---- 3. steady-state allocations -----------------------------------------------------------------

// Counts the calls of a Lua state's allocator that allocate or grow a block, and those that free
// one, while installed.
class LuaAllocCount {
public:
    explicit LuaAllocCount(lua_State* L) : L_(L) {
        original_ = lua_getallocf(L, &originalUd_);
        lua_setallocf(L, &Counted, this);
    }
    ~LuaAllocCount() { lua_setallocf(L_, original_, originalUd_); }
    LuaAllocCount(const LuaAllocCount&) = delete;
    LuaAllocCount& operator=(const LuaAllocCount&) = delete;

    size_t allocations = 0, frees = 0;

private:
    static void* Counted(void* ud, void* ptr, size_t osize, size_t nsize) {
        auto* self = static_cast<LuaAllocCount*>(ud);
        if (nsize == 0) {
            if (ptr) ++self->frees;
        } else if (!ptr || nsize > osize) {
            ++self->allocations;
        }
        return self->original_(self->originalUd_, ptr, osize, nsize);
    }
    lua_State* L_;
    lua_Alloc original_;
    void* originalUd_ = nullptr;
};

void SteadyStateAllocations(const char* what, const std::function<void()>& populate) {
    constexpr int kWarmUp = 200, kFrames = 1000;
    Host host;
    populate();
    for (int i = 0; i < kWarmUp; ++i)
        host.Frame();
    size_t before = testcommon::Allocations();
    size_t luaAllocations = 0, luaFrees = 0;
    {
        LuaAllocCount lua(host.L());
        testcommon::Counting counting;
        for (int i = 0; i < kFrames; ++i)
            host.Frame();
        luaAllocations = lua.allocations;
        luaFrees = lua.frees;
    }
    size_t cpp = testcommon::Allocations() - before;
    std::printf("steady state, %s: %.3f C++ heap allocations and %.3f Lua allocations (%.3f frees) per frame "
                "(goal: 0)\n",
                what, static_cast<double>(cpp) / kFrames, static_cast<double>(luaAllocations) / kFrames,
                static_cast<double>(luaFrees) / kFrames);
}

// ---- 4. memory per component ---------------------------------------------------------------------

// Bytes of C++ heap and of Lua heap (after a full collection) that `add` adds per component to
// objects that already exist, after a few components of the same kind were made elsewhere.
void MemoryPerComponent(const char* what, const std::function<void(engine::GameObject*)>& add) {
    Host host;
    lua_State* L = host.L();
    for (int i = 0; i < 10; ++i)
        add(engine::GameObject::Create("warm-up"));
    std::vector<engine::GameObject*> objects;
    for (int i = 0; i < kCount; ++i)
        objects.push_back(engine::GameObject::Create("Holder"));
    host.Frame();
    auto luaBytes = [&] {
        lua_gc(L, LUA_GCCOLLECT);
        return static_cast<double>(lua_gc(L, LUA_GCCOUNT)) * 1024 + lua_gc(L, LUA_GCCOUNTB);
    };
    double luaBefore = luaBytes();
    double cpp = 0;
    {
        testcommon::NetBytes heap;
        for (engine::GameObject* go : objects)
            add(go);
        host.Frame();
        cpp = static_cast<double>(heap.Bytes());
    }
    double lua = luaBytes() - luaBefore;
    std::printf("memory per component, %s: %.0f bytes of C++ heap, %.0f bytes of Lua heap\n", what,
                cpp / kCount, lua / kCount);
}

void Inactive(engine::GameObject* go, const std::function<void()>& add) {
    go->SetActive(false);
    add();
    go->SetActive(true);
}

} // namespace

int main(int argc, char** argv) {
    auto medians = benchcommon::RunWithMedians(argc, argv, "items_per_second");
    // Microseconds per iteration (kCount items) from the median rate.
    auto micros = [&](const char* name) {
        double rate = benchcommon::Find(medians, name);
        return rate > 0 ? kCount / rate * 1e6 : 0.0;
    };
    auto ratio = [&](const char* what, const char* name, const char* base, double goal) {
        double a = micros(name), b = micros(base);
        if (a <= 0 || b <= 0) return;
        std::printf("ratio %-64s %6.1f / %6.1f us = %.2f", what, a, b, a / b);
        if (goal > 0)
            std::printf(" (goal <= %.1f)\n", goal);
        else
            std::printf(" (for information)\n");
    };
    ratio("frame, 1,000 UpdateLBehaviour / raw loop", "BM_FrameUpdateLBehaviour",
          "BM_RawUpdateLBehaviourInstances", 1.3);
    ratio("frame, 1,000 LuaBehaviour + LuaUpdateAssistant / raw loop", "BM_FrameUpdateLuaBehaviour",
          "BM_RawUpdateLuaBehaviourInstances", 1.3);
    // The tick benchmarks count one item per frame (kCount per iteration like the others).
    if (double tick = micros("BM_HostTick"); tick > 0) {
        std::printf("of which the host's tick (no collector step): %.3f us per frame (goal <= 1)\n", tick);
        double a = micros("BM_FrameUpdateLBehaviour") - tick, b = micros("BM_RawUpdateLBehaviourInstances");
        if (a > 0 && b > 0)
            std::printf("ratio %-64s %6.1f / %6.1f us = %.2f (for information)\n",
                        "frame without the tick, 1,000 UpdateLBehaviour / raw loop", a, b, a / b);
        a = micros("BM_FrameUpdateLuaBehaviour") - tick;
        b = micros("BM_RawUpdateLuaBehaviourInstances");
        if (a > 0 && b > 0)
            std::printf("ratio %-64s %6.1f / %6.1f us = %.2f (for information)\n",
                        "frame without the tick, 1,000 LuaBehaviour + assistant / raw", a, b, a / b);
    }
    if (double tick = micros("BM_HostTickLargeHeap"); tick > 0)
        std::printf("the host's tick alone on a 30 MiB heap: %.3f us per frame (goal <= 1)\n", tick);
    ratio("frame making 1,000 garbage tables on a 30 MiB heap / without the tick", "BM_GarbageFrameLargeHeap",
          "BM_GarbageFrameLargeHeapWithoutTick", 1.1);
    for (const auto& [name, peak] : PeakOverLive())
        std::printf("heap peak over live data, %s: %.2f (goal <= 2.2)\n", name.c_str(), peak);
    ratio("1,000 drags, LuaOnPointHandleAssistant / raw lua_pcall", "BM_DragDeliveries",
          "BM_RawDragDeliveries", 1.5);
    ratio("1,000 collision stays, LuaOnCollisionAssistant / raw lua_pcall", "BM_CollisionStayDeliveries",
          "BM_RawCollisionStayDeliveries", 1.5);
    ratio("1,000 drags / raw lua_pcall with one reused record", "BM_DragDeliveries",
          "BM_ReusedRecordRawDrags", 0);

    SteadyStateAllocations("1,000 UpdateLBehaviour", [] { AddLBehaviours(kCount, "bench.Counter"); });
    SteadyStateAllocations("1,000 LuaBehaviour + LuaUpdateAssistant",
                           [] { AddLuaBehaviours<LuaUpdateAssistant>(kCount, "bench.Behaviour"); });

    MemoryPerComponent("UpdateLBehaviour", [](engine::GameObject* go) {
        Inactive(go,
                 [go] { go->AddComponent<Tolvik::UpdateLBehaviour>()->moduleName = "bench.EmptyFactory"; });
    });
    MemoryPerComponent("LuaBehaviour", [](engine::GameObject* go) {
        Inactive(go, [go] { go->AddComponent<LuaBehaviour>()->LuaScriptPath = "bench.EmptyClass"; });
    });
    MemoryPerComponent("LuaBehaviour + LuaUpdateAssistant", [](engine::GameObject* go) {
        Inactive(go, [go] {
            go->AddComponent<LuaBehaviour>()->LuaScriptPath = "bench.EmptyClass";
            go->AddComponent<LuaUpdateAssistant>();
        });
    });
    return 0;
}
