// Loading scripts: 1 MB of Lua source in 64 modules.
//
// BM_LoadEncryptedFromBundle runs the bundle-mode script loader for every module (the asset
// lookup, the DES decryption of the text asset and the compile, as `require` does before it runs
// the chunk); BM_CompilePlainText compiles the same source text. Both only compile, so the ratio
// printed at the end is what the encrypted bundle storage costs on top of compiling (goal: <= 1.3).
// BM_DecryptOnly runs the script decryption alone over the same encrypted texts, for information:
// the part of that cost the cipher takes; what is left over (the asset lookup, the loader and its
// buffers) is printed beside it. The ratio cannot fall below 1 + decryption / compile while the
// scripts are DES-encrypted. Repetitions interleaved; ratios of the medians.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "bench/common/MedianRatio.h"
#include "engine/Engine.h"
#include "lua/LuaManager.h"
#include "resources/ResourceUtils.h"
#include "resources/ScriptKey.h"
#include "tools/packer/ContentPacker.h"
#include "tools/packer/ScriptCipher.h"

namespace {

namespace fs = std::filesystem;

constexpr int kModules = 64;
constexpr size_t kTotalBytes = 1 << 20;

// A module of about `size` bytes: functions with arithmetic, branches, tables and strings.
std::string MakeModule(int index, size_t size) {
    std::string s = "-- generated module " + std::to_string(index) + "\nlocal M = {}\n";
    for (int f = 0; s.size() < size; ++f) {
        std::string n = std::to_string(f);
        s += "function M.f" + n +
             "(a, b, t)\n"
             "    local x = a * " +
             n +
             " + b / 3\n"
             "    if x > 100 then x = x - 7 elseif x < -100 then x = x + 9 else x = x * 2 end\n"
             "    t = t or {}\n"
             "    t.name = \"entry number " +
             n + " of module " + std::to_string(index) +
             "\"\n"
             "    for i = 1, 4 do t[i] = (t[i] or 0) + x * i end\n"
             "    return x, t\n"
             "end\n";
    }
    return s + "return M\n";
}

struct Content {
    fs::path root;
    std::vector<std::string> names;
    std::vector<std::string> sources;
    size_t bytes = 0;

    Content() {
        root = fs::temp_directory_path() / ("tolvik-bench-lua-" + std::to_string(::getpid()));
        fs::remove_all(root);
        packer::ContentSpec spec;
        spec.AddLuaScript("lua", "AppMain.lua", "-- nothing to start", Tolvik::ScriptKey::Get());
        for (int i = 0; i < kModules; ++i) {
            std::string source = MakeModule(i, kTotalBytes / kModules);
            bytes += source.size();
            spec.AddLuaScript("lua", "bench/m" + std::to_string(i) + ".lua", source,
                              Tolvik::ScriptKey::Get());
            names.push_back("bench.m" + std::to_string(i));
            sources.push_back(std::move(source));
        }
        packer::ContentPacker::Pack(spec, root);
    }
    ~Content() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

const Content& TheContent() {
    static Content c;
    return c;
}

engine::Engine::Config ConfigFor(const Content& c) {
    engine::Engine::Config config;
    config.packagedDataPath = c.root.string();
    config.persistentDataPath = (c.root / "writable").string();
    return config;
}

void Report(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TheContent().bytes));
}

void BM_LoadEncryptedFromBundle(benchmark::State& state) {
    const Content& c = TheContent();
    engine::Engine eng(ConfigFor(c));
    Tolvik::LuaManager& lua = *Tolvik::LuaManager::Instance();
    lua.LuaEnv()->Globals().Set("Names", c.names);
    // The searcher of the script loaders compiles the module and returns it without running it.
    lua.DoString(R"lua(
        local search = package.searchers[2]
        function LoadAll()
            for _, name in ipairs(Names) do
                local chunk = search(name)
                assert(type(chunk) == "function", chunk)
            end
        end
        LoadAll())lua");
    luabind::LuaFunctionHandle loadAll = lua.LuaEnv()->Globals().Get<luabind::LuaFunctionHandle>("LoadAll");
    for (auto _ : state)
        loadAll.Call<void>();
    Report(state);
}

void BM_CompilePlainText(benchmark::State& state) {
    const Content& c = TheContent();
    luabind::LuaEnvironment env;
    env.Globals().Set("Sources", c.sources);
    env.DoString(R"lua(
        function CompileAll()
            for _, source in ipairs(Sources) do
                assert(load(source, "=module", "t"))
            end
        end)lua");
    luabind::LuaFunctionHandle compileAll = env.Globals().Get<luabind::LuaFunctionHandle>("CompileAll");
    for (auto _ : state)
        compileAll.Call<void>();
    Report(state);
}

void BM_DecryptOnly(benchmark::State& state) {
    const Content& c = TheContent();
    std::vector<std::vector<uint8_t>> encrypted;
    for (const std::string& source : c.sources)
        encrypted.push_back(packer::ScriptCipher::Encrypt(
            std::span(reinterpret_cast<const uint8_t*>(source.data()), source.size()),
            Tolvik::ScriptKey::Get()));
    for (auto _ : state)
        for (const auto& e : encrypted)
            benchmark::DoNotOptimize(Tolvik::ResourceUtils::DecryptLuaFile(e, Tolvik::ScriptKey::Get()));
    Report(state);
}

constexpr int kRepetitions = 10;
#define TIMED(fn)                                                                                            \
    BENCHMARK(fn)->Repetitions(kRepetitions)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)
TIMED(BM_LoadEncryptedFromBundle);
TIMED(BM_CompilePlainText);
TIMED(BM_DecryptOnly);

} // namespace

int main(int argc, char** argv) {
    auto medians = benchcommon::RunWithMedians(argc, argv, "bytes_per_second");
    // Times from the median rates (the same bytes per iteration for all three).
    auto ms = [&](const char* name) {
        double rate = benchcommon::Find(medians, name);
        return rate > 0 ? static_cast<double>(TheContent().bytes) / rate * 1e3 : 0.0;
    };
    double encrypted = ms("BM_LoadEncryptedFromBundle"), plain = ms("BM_CompilePlainText"),
           decrypt = ms("BM_DecryptOnly");
    if (encrypted > 0 && plain > 0)
        std::printf(
            "ratio load encrypted scripts from a bundle / compile plain text (%zu bytes in %d modules): "
            "%.2f / %.2f ms = %.2f (goal <= 1.3)\n",
            TheContent().bytes, kModules, encrypted, plain, encrypted / plain);
    if (decrypt > 0 && plain > 0)
        std::printf("of which the decryption alone: %.2f ms = %.2f of the plain compile (for information)\n",
                    decrypt, decrypt / plain);
    if (encrypted > 0 && plain > 0 && decrypt > 0)
        std::printf("left beside the compile and the decryption (lookup, loader): %.2f ms = %.2f of the "
                    "plain compile\n",
                    encrypted - plain - decrypt, (encrypted - plain - decrypt) / plain);
    return 0;
}
