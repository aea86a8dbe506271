// Costs of the bundle system, each against a baseline in this binary; the ratios are printed at the
// end, from the medians of repetitions that run interleaved (bench/common/MedianRatio.h), so that a
// change in the machine's load weighs on both sides alike.
//
// - Asset list: reading and indexing an asset list of 20,000 entries (BM_ReadAssetList) against
//   parsing the same JSON text alone (BM_ParseJsonOnly).
// - Bundle loads: a synchronous LoadBundle of the root of a tree of 500 bundles, which loads all of
//   them with their dependencies (BM_LoadBundleTree), against reading the same 500 files raw
//   (BM_ReadBundleFilesRaw); goal: at most 2.0.
// - Script decryption: DecryptLuaFile on a 256 KiB script (BM_DecryptLuaFile) against nettle's
//   DES-CBC decryption of the same bytes into a ready buffer (BM_NettleDesCbc); goal: throughput
//   ratio at least 0.9.
#include "bench/common/MedianRatio.h"

#include <benchmark/benchmark.h>
#include <nettle/cbc.h>
#include <nettle/des.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/Engine.h"
#include "engine/File.h"
#include "resources/AssetBundleFileList.h"
#include "resources/AssetBundleManager.h"
#include "resources/ResourceUtils.h"
#include "resources/ScriptKey.h"
#include "tools/packer/ContentPacker.h"
#include "tools/packer/ScriptCipher.h"

namespace {

namespace fs = std::filesystem;

constexpr int kListEntries = 20000;
constexpr int kBundles = 500;
constexpr size_t kScriptBytes = 256 * 1024;

constexpr int kRepetitions = 9;
constexpr double kMinSeconds = 0.2;
// The counter each benchmark reports: nanoseconds per iteration of its measured part.
constexpr const char* kCounter = "ns_per_iteration";

// Times the measured loop by hand (paused parts excluded), so the ratios use the same clock, and
// reports the time per iteration as the counter the medians are taken of.
class Timer {
public:
    void Start() { start_ = std::chrono::steady_clock::now(); }
    void Stop() {
        ns_ += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start_).count();
    }
    void Store(benchmark::State& state) const {
        if (state.iterations() > 0) state.counters[kCounter] = ns_ / static_cast<double>(state.iterations());
    }

private:
    std::chrono::steady_clock::time_point start_;
    double ns_ = 0;
};

void Repeated(benchmark::internal::Benchmark* b) {
    b->MinTime(kMinSeconds)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
}

// ---- the asset list ----

const std::string& AssetListText() {
    static const std::string text = [] {
        nlohmann::json list = nlohmann::json::array();
        for (int i = 0; i < kListEntries; ++i)
            list.push_back("Assets/Game/Folder" + std::to_string(i % 97) + "/Asset_" + std::to_string(i) +
                           ".prefab|bundle" + std::to_string(i % 250));
        return nlohmann::json{{"list", list}}.dump(1);
    }();
    return text;
}

void BM_ReadAssetList(benchmark::State& state) {
    const std::string& text = AssetListText();
    Timer t;
    t.Start();
    for (auto _ : state) {
        std::unordered_map<std::string, std::string> assets;
        std::unordered_map<std::string, std::vector<std::string>> bundles;
        Tolvik::AssetBundleFileList::FromJson(text).Index(assets, bundles);
        benchmark::DoNotOptimize(assets.size());
    }
    t.Stop();
    t.Store(state);
    state.SetItemsProcessed(state.iterations() * kListEntries);
}
BENCHMARK(BM_ReadAssetList)->Unit(benchmark::kMillisecond)->Apply(Repeated);

void BM_ParseJsonOnly(benchmark::State& state) {
    const std::string& text = AssetListText();
    Timer t;
    t.Start();
    for (auto _ : state) {
        nlohmann::json doc = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(doc.size());
    }
    t.Stop();
    t.Store(state);
    state.SetItemsProcessed(state.iterations() * kListEntries);
}
BENCHMARK(BM_ParseJsonOnly)->Unit(benchmark::kMillisecond)->Apply(Repeated);

// ---- bundle loads ----

// Packaged and writable data folders with a tree of 500 bundles: bundle i depends on bundles 2i+1
// and 2i+2, so loading bundle 0 loads all of them. Each holds four text assets of 1 KiB.
class BundleTree {
public:
    BundleTree() {
        root_ = fs::temp_directory_path() / ("tolvik-bench-resources-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        packer::ContentSpec spec;
        const std::string payload(1024, 'x');
        for (int i = 0; i < kBundles; ++i) {
            packer::BundleSpec& b = spec.Bundle(Name(i));
            for (int c : {2 * i + 1, 2 * i + 2})
                if (c < kBundles) b.dependencies.push_back(Name(c));
            for (int a = 0; a < 4; ++a)
                spec.AddText(Name(i), "Assets/Tree/" + Name(i) + "/Text" + std::to_string(a) + ".txt",
                             payload);
        }
        packer::ContentPacker::Pack(spec, root_ / "packaged");
        fs::create_directories(root_ / "writable");
        for (int i = 0; i < kBundles; ++i)
            files_.push_back((root_ / "packaged" / "assetbundles" / Name(i)).string());
    }
    ~BundleTree() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    static std::string Name(int i) { return "tree/b" + std::to_string(i); }
    engine::Engine::Config Config() const {
        engine::Engine::Config c;
        c.packagedDataPath = (root_ / "packaged").string();
        c.persistentDataPath = (root_ / "writable").string();
        return c;
    }
    const std::vector<std::string>& Files() const { return files_; }

private:
    fs::path root_;
    std::vector<std::string> files_;
};

BundleTree& Tree() {
    static BundleTree tree;
    return tree;
}

void BM_LoadBundleTree(benchmark::State& state) {
    engine::Engine eng(Tree().Config());
    auto* manager = static_cast<Tolvik::AssetBundleManager*>(Tolvik::BundleManager::Instance());
    Timer t;
    for (auto _ : state) {
        t.Start();
        std::shared_ptr<Tolvik::Bundle> root = manager->LoadBundle(BundleTree::Name(0), false);
        t.Stop();
        if (!root || manager->Loaders().size() != kBundles) {
            state.SkipWithError("the tree did not load");
            break;
        }
        state.PauseTiming();
        manager->Dispose();
        state.ResumeTiming();
    }
    t.Store(state);
    state.SetItemsProcessed(state.iterations() * kBundles);
}
BENCHMARK(BM_LoadBundleTree)->Unit(benchmark::kMillisecond)->Apply(Repeated);

void BM_ReadBundleFilesRaw(benchmark::State& state) {
    const std::vector<std::string>& files = Tree().Files();
    Timer t;
    t.Start();
    for (auto _ : state)
        for (const std::string& f : files) {
            std::vector<uint8_t> bytes = engine::File::ReadAllBytes(f);
            benchmark::DoNotOptimize(bytes.data());
        }
    t.Stop();
    t.Store(state);
    state.SetItemsProcessed(state.iterations() * kBundles);
}
BENCHMARK(BM_ReadBundleFilesRaw)->Unit(benchmark::kMillisecond)->Apply(Repeated);

// ---- script decryption ----

const std::vector<uint8_t>& EncryptedScript() {
    static const std::vector<uint8_t> data = [] {
        std::string source;
        while (source.size() < kScriptBytes - 16)
            source += "local x = require('ui.main') -- a line of script\n";
        source.resize(kScriptBytes - 1);
        std::span<const uint8_t> plain(reinterpret_cast<const uint8_t*>(source.data()), source.size());
        return packer::ScriptCipher::Encrypt(plain, Tolvik::ScriptKey::Get());
    }();
    return data;
}

void BM_DecryptLuaFile(benchmark::State& state) {
    const std::vector<uint8_t>& data = EncryptedScript();
    const std::string& key = Tolvik::ScriptKey::Get();
    Timer t;
    t.Start();
    for (auto _ : state) {
        std::vector<uint8_t> plain = Tolvik::ResourceUtils::DecryptLuaFile(data, key);
        benchmark::DoNotOptimize(plain.data());
    }
    t.Stop();
    t.Store(state);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_DecryptLuaFile)->Unit(benchmark::kMicrosecond)->Apply(Repeated);

void BM_NettleDesCbc(benchmark::State& state) {
    const std::vector<uint8_t>& data = EncryptedScript();
    const std::string& key = Tolvik::ScriptKey::Get();
    std::vector<uint8_t> plain(data.size());
    Timer t;
    t.Start();
    for (auto _ : state) {
        des_ctx ctx;
        des_set_key(&ctx, reinterpret_cast<const uint8_t*>(key.data()));
        uint8_t iv[DES_BLOCK_SIZE];
        std::copy(key.data(), key.data() + DES_BLOCK_SIZE, iv);
        cbc_decrypt(&ctx, reinterpret_cast<nettle_cipher_func*>(des_decrypt), DES_BLOCK_SIZE, iv, data.size(),
                    plain.data(), data.data());
        benchmark::DoNotOptimize(plain.data());
    }
    t.Stop();
    t.Store(state);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_NettleDesCbc)->Unit(benchmark::kMicrosecond)->Apply(Repeated);

} // namespace

int main(int argc, char** argv) {
    const std::map<std::string, double> medians = benchcommon::RunWithMedians(argc, argv, kCounter);
    auto median = [&medians](const char* name) { return benchcommon::Find(medians, name); };
    const double list = median("BM_ReadAssetList"), json = median("BM_ParseJsonOnly");
    const double load = median("BM_LoadBundleTree"), raw = median("BM_ReadBundleFilesRaw");
    const double decrypt = median("BM_DecryptLuaFile"), nettle = median("BM_NettleDesCbc");
    std::printf("\nmedians of %d interleaved repetitions\n", kRepetitions);
    if (list > 0 && json > 0)
        std::printf(
            "ratio asset list read+index / JSON parse alone (20,000 entries): %.2f (%.2f ms per list)\n",
            list / json, list / 1e6);
    if (load > 0 && raw > 0)
        std::printf("ratio sync load of a 500-bundle tree / raw read of its files: %.2f (%.2f ms vs %.2f ms; "
                    "goal <= 2.0)\n",
                    load / raw, load / 1e6, raw / 1e6);
    if (decrypt > 0 && nettle > 0)
        std::printf("ratio DecryptLuaFile throughput / nettle DES-CBC alone: %.3f (goal >= 0.9)\n",
                    nettle / decrypt);
    return 0;
}
