// Feeds arbitrary bytes to the bundle reader as a bundle file. Every input must either be refused
// with an error or open; an open bundle must give up every asset and scene it lists (or refuse the
// damaged ones with an error) and unload cleanly. The bundle data are taken to start at the first
// bundle magic within the first 128 bytes (or at 0), so padded files are covered too.
//
// Almost every mutation breaks the stored checksum, which the reader checks before anything else.
// So the raw bytes go to the reader alone, and the open, load and unload path gets a copy whose
// checksum is made right again: the table and the payloads behind it are fuzzed too.

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "engine/AssetBundle.h"
#include "engine/BundleFile.h"
#include "engine/Engine.h"
#include "engine/File.h"
#include "engine/Resources.h"

namespace {

// The scratch file the bundle is written to, removed when the run ends (libFuzzer ends a run that
// found nothing with exit()).
struct Scratch {
    std::string file =
        (std::filesystem::temp_directory_path() / ("tolvik-fuzz-bundle-" + std::to_string(::getpid())))
            .string();
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove(file, ec);
    }
};

struct Harness {
    engine::Engine engine;
    std::string file;
};

Harness& Get() {
    static const Scratch scratch;
    static Harness* h = new Harness{{}, scratch.file}; // lives for the whole run
    return *h;
}

uint64_t ReadLe(const std::vector<uint8_t>& b, size_t at, int n) {
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | b[at + i];
    return v;
}

// Writes the checksum of the bundle data at `offset` into their header, when the header is there and
// its recorded size fits the bytes.
void RepairChecksum(std::vector<uint8_t>& bytes, uint64_t offset) {
    if (offset > bytes.size() || bytes.size() - offset < engine::kBundleHeaderSize) return;
    const uint64_t available = bytes.size() - offset;
    const uint64_t recorded = ReadLe(bytes, offset + 12, 8);
    if (recorded < engine::kBundleHeaderSize || recorded > available) return;
    uint32_t crc =
        engine::BundleFile::Checksum(std::span<const uint8_t>(bytes.data() + offset + 12, recorded - 12));
    for (int i = 0; i < 4; ++i)
        bytes[offset + 8 + i] = static_cast<uint8_t>(crc >> (8 * i));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Harness& h = Get();
    uint64_t offset = 0;
    for (size_t i = 0; i + 4 <= size && i < 128; ++i)
        if (std::equal(data + i, data + i + 4, engine::kBundleMagic)) {
            offset = i;
            break;
        }

    // The reader alone.
    std::vector<uint8_t> bytes(data, data + size);
    try {
        engine::BundleFile::Parse(bytes, offset);
    } catch (const engine::BundleFormatError&) {
    }

    // The whole open, load and unload path, over the copy with a checksum that matches.
    RepairChecksum(bytes, offset);
    engine::File::WriteAllBytes(h.file, bytes);
    engine::AssetBundle* bundle = engine::AssetBundle::LoadFromFile(h.file, 0, offset);
    if (!bundle) return 0;
    for (const std::string& name : bundle->GetAllAssetNames()) {
        bundle->LoadAsset(name);
        bundle->LoadAssetWithSubAssets(name);
    }
    for (const std::string& scene : bundle->GetAllScenePaths())
        engine::Scenes().LoadScene(scene);
    auto late =
        bundle->LoadAssetAsync(bundle->GetAllAssetNames().empty() ? "" : bundle->GetAllAssetNames()[0]);
    h.engine.RunFrame(0.016f); // applies the scene loads and lands the asynchronous load
    bundle->Unload(size % 2 == 0);
    engine::Resources::UnloadUnusedAssets();
    return 0;
}
