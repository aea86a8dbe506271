// Writes the seed corpus of fuzz_bundle with the packer's own code, so that the seeds always are
// bundle files of the current format:
//
//   build/fuzz/fuzz/bundle/fuzz_bundle_seeds fuzz/bundle/corpus
//
// Seeds: the bundles of the sample content (plain and padded) with its manifest bundle, one bundle
// holding every asset kind (with sub-assets, plain and padded), and a manifest with a chain and a
// diamond of dependencies.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/File.h"
#include "resources/ScriptKey.h"
#include "tools/packer/ContentPacker.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

packer::ContentSpec EveryKind() {
    packer::ContentSpec spec;
    spec.AddText("kinds", "Assets/A/Hello.txt", "hello");
    spec.AddAsset("kinds", "Assets/A/Click.audio", engine::AssetKind::AudioClip, Bytes(R"({"length": 0.5})"));
    spec.Bundle("kinds").assets.push_back({"Assets/A/Atlas.png",
                                           {{engine::AssetKind::Texture, "Atlas", Bytes("png")},
                                            {engine::AssetKind::Texture, "Icon", Bytes("i")}}});
    spec.AddAsset("kinds", "Assets/A/Start.scene", engine::AssetKind::Scene,
                  Bytes(R"({"roots": [{"name": "R", "children": [{"name": "C"}]}]})"));
    spec.AddAsset("kinds", "Assets/A/Panel.prefab", engine::AssetKind::Template,
                  Bytes(R"({"name": "P", "components": [{"type": "Engine.AudioSource"}]})"));
    return spec;
}

packer::ContentSpec Dependencies() {
    packer::ContentSpec spec;
    const char* names[] = {"base", "left", "right", "top", "scenes/level1"};
    for (const char* n : names)
        spec.AddText(n, std::string("Assets/") + n + ".txt", n);
    spec.Bundle("left").dependencies = {"base"};
    spec.Bundle("right").dependencies = {"base"};
    spec.Bundle("top").dependencies = {"left", "right"};
    spec.Bundle("scenes/level1").dependencies = {"top"};
    return spec;
}

// Packs `content` into a scratch folder and copies the chosen files of its bundle folder into the
// corpus as `prefix` + their name ("/" becoming "-").
void Seed(const packer::ContentSpec& content, bool padding, const std::vector<std::string>& files,
          const std::string& prefix, const fs::path& scratch, const fs::path& corpus) {
    fs::remove_all(scratch);
    packer::ContentPacker::Pack(content, scratch, packer::PackOptions{padding});
    for (std::string name : files) {
        fs::path from = scratch / "assetbundles" / name;
        for (char& c : name)
            if (c == '/') c = '-';
        fs::copy_file(from, corpus / (prefix + name), fs::copy_options::overwrite_existing);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: fuzz_bundle_seeds CORPUS_FOLDER\n", stderr);
        return 2;
    }
    const fs::path corpus = argv[1];
    const fs::path scratch = fs::temp_directory_path() / "tolvik-fuzz-bundle-seeds";
    try {
        fs::create_directories(corpus);
        const std::string key = Tolvik::ScriptKey::Get();
        packer::ContentSpec sample =
            packer::ContentSpec::ReadFolder(TOLVIK_SOURCE_DIR "/samples/content", key);
        Seed(sample, false, {"assetbundles", "common", "ui", "lua"}, "sample-", scratch, corpus);
        Seed(sample, true, {"ui"}, "sample-padded-", scratch, corpus);
        Seed(EveryKind(), false, {"kinds"}, "", scratch, corpus);
        Seed(EveryKind(), true, {"kinds"}, "padded-", scratch, corpus);
        Seed(Dependencies(), false, {"assetbundles", "scenes/level1"}, "deps-", scratch, corpus);
        fs::remove_all(scratch);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fuzz_bundle_seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
