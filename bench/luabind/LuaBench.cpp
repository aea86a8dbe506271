// Costs of the binding layer against the raw Lua C API, each pair in the same binary:
//   a call of a Lua function with two numbers through LuaFunctionHandle vs a raw lua_pcall
//   (goal: ratio <= 1.3);
//   a Lua loop calling a bound C++ method vs the same loop calling a raw lua_CFunction
//   (goal: ratio <= 1.5).
// The ratios are printed after the table. By default each benchmark runs ten times, interleaved
// at random with the others so that drift in the machine's speed falls on both sides of a ratio,
// and the ratios are taken from the medians; command-line flags given after these override them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "luabind/LuaEnvironment.h"

namespace {

constexpr int kLoop = 1000; // method calls per Lua loop

struct BenchCounter {
    lua_Integer value = 0;
    lua_Integer Add(lua_Integer n) { return value += n; }
};

// The same object with a property: its __index is a function instead of a table.
struct BenchCounterWithProperty {
    lua_Integer value = 0;
    lua_Integer Add(lua_Integer n) { return value += n; }
};

LUABIND_REGISTER(BenchClasses) {
    luabind::Class<BenchCounter>("Bench.Counter").Constructor<>().Method("Add", &BenchCounter::Add);
    luabind::Class<BenchCounterWithProperty>("Bench.CounterWithProperty")
        .Constructor<>()
        .Method("Add", &BenchCounterWithProperty::Add)
        .Field("value", &BenchCounterWithProperty::value);
}

const char* kAdd = "return function(a, b) return a + b end";
const char* kLoopChunk = R"(
    return function(obj, n)
        for i = 1, n do obj:Add(i) end
    end)";

void BM_RawPcall(benchmark::State& state) {
    luabind::LuaEnvironment env;
    lua_State* L = env.State();
    luaL_loadstring(L, kAdd);
    lua_call(L, 0, 1);
    int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    double sum = 0;
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        lua_pushnumber(L, 1.0);
        lua_pushnumber(L, 2.0);
        if (lua_pcall(L, 2, 1, 0) != LUA_OK) state.SkipWithError("pcall failed");
        sum += lua_tonumber(L, -1);
        lua_pop(L, 1);
    }
    benchmark::DoNotOptimize(sum);
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
}

void BM_HandleCall(benchmark::State& state) {
    luabind::LuaEnvironment env;
    auto f = env.DoString(kAdd)[0].AsFunction();
    double sum = 0;
    for (auto _ : state)
        sum += f.Call<double>(1.0, 2.0);
    benchmark::DoNotOptimize(sum);
}

void BM_HandleCallAllResults(benchmark::State& state) {
    luabind::LuaEnvironment env;
    auto f = env.DoString(kAdd)[0].AsFunction();
    double sum = 0;
    for (auto _ : state)
        sum += f.Call(1.0, 2.0)[0].AsNumber();
    benchmark::DoNotOptimize(sum);
}

// The raw baseline, written as Lua's own libraries write methods: checked userdata, checked
// integer.
int RawAdd(lua_State* L) {
    auto* c = static_cast<BenchCounter*>(luaL_checkudata(L, 1, "Bench.RawCounter"));
    lua_Integer n = luaL_checkinteger(L, 2);
    lua_pushinteger(L, c->value += n);
    return 1;
}

void RunLoop(benchmark::State& state, lua_State* L, int fnRef, int objRef) {
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, fnRef);
        lua_rawgeti(L, LUA_REGISTRYINDEX, objRef);
        lua_pushinteger(L, kLoop);
        if (lua_pcall(L, 2, 0, 0) != LUA_OK) {
            state.SkipWithError(lua_tostring(L, -1));
            lua_pop(L, 1);
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kLoop);
}

void BM_LoopRawCFunction(benchmark::State& state) {
    luabind::LuaEnvironment env;
    lua_State* L = env.State();
    luaL_loadstring(L, kLoopChunk);
    lua_call(L, 0, 1);
    int fnRef = luaL_ref(L, LUA_REGISTRYINDEX);
    new (lua_newuserdatauv(L, sizeof(BenchCounter), 0)) BenchCounter();
    luaL_newmetatable(L, "Bench.RawCounter");
    lua_newtable(L);
    lua_pushcfunction(L, &RawAdd);
    lua_setfield(L, -2, "Add");
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    int objRef = luaL_ref(L, LUA_REGISTRYINDEX);
    RunLoop(state, L, fnRef, objRef);
}

template <class T>
void LoopBound(benchmark::State& state, const char* className) {
    luabind::LuaEnvironment env;
    lua_State* L = env.State();
    luaL_loadstring(L, kLoopChunk);
    lua_call(L, 0, 1);
    int fnRef = luaL_ref(L, LUA_REGISTRYINDEX);
    env.DoString(std::string("benchObject = ") + className + "()");
    lua_getglobal(L, "benchObject");
    int objRef = luaL_ref(L, LUA_REGISTRYINDEX);
    RunLoop(state, L, fnRef, objRef);
}

void BM_LoopBoundMethod(benchmark::State& state) { LoopBound<BenchCounter>(state, "Bench.Counter"); }
void BM_LoopBoundMethodOfClassWithProperties(benchmark::State& state) {
    LoopBound<BenchCounterWithProperty>(state, "Bench.CounterWithProperty");
}

BENCHMARK(BM_RawPcall);
BENCHMARK(BM_HandleCall);
BENCHMARK(BM_HandleCallAllResults);
BENCHMARK(BM_LoopRawCFunction);
BENCHMARK(BM_LoopBoundMethod);
BENCHMARK(BM_LoopBoundMethodOfClassWithProperties);

// Keeps each benchmark's time per iteration for the ratios: the median when it is repeated
// (--benchmark_repetitions=N), else the single run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    std::map<std::string, bool> fromMedian;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            std::string name = r.run_name.str();
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                times[name] = r.GetAdjustedRealTime();
                fromMedian[name] = true;
            } else if (r.run_type == Run::RT_Iteration && !fromMedian[name]) {
                times[name] = r.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> args{argv[0]};
    char repetitions[] = "--benchmark_repetitions=10";
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    char aggregates[] = "--benchmark_report_aggregates_only=true";
    args.insert(args.end(), {repetitions, interleave, aggregates});
    args.insert(args.end(), argv + 1, argv + argc);
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* what, const char* a, const char* base, double goal) {
        if (!reporter.times.count(a) || !reporter.times.count(base)) return;
        double r = reporter.times[a] / reporter.times[base];
        if (goal > 0)
            std::printf("ratio %-58s %.2f (goal <= %.1f)\n", what, r, goal);
        else
            std::printf("ratio %-58s %.2f (for information)\n", what, r);
    };
    ratio("LuaFunctionHandle::Call<double> / raw lua_pcall", "BM_HandleCall", "BM_RawPcall", 1.3);
    // All results come back as a newly allocated list: the allocation dominates this one.
    ratio("LuaFunctionHandle::Call (all results) / raw lua_pcall", "BM_HandleCallAllResults", "BM_RawPcall",
          0);
    ratio("bound method loop / raw lua_CFunction loop", "BM_LoopBoundMethod", "BM_LoopRawCFunction", 1.5);
    ratio("bound method (class with properties) / raw lua_CFunction",
          "BM_LoopBoundMethodOfClassWithProperties", "BM_LoopRawCFunction", 1.5);
    benchmark::Shutdown();
    return 0;
}
