// Writes bundle files in the engine's bundle format (engine/BundleFile.h).
//
//   engine::BundleWriter w("ui");
//   w.AddAsset("Assets/UI/Title.txt", {{engine::AssetKind::Text, "Title", bytes}});
//   std::vector<uint8_t> file = w.Write(/*padding=*/0);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/BundleFile.h"
#include "engine/Hash128.h"

namespace engine {

class BundleWriter {
public:
    struct Object {
        AssetKind kind;
        std::string name;
        std::vector<uint8_t> payload;
    };
    struct ManifestEntry {
        std::string name;
        Hash128 hash;
        std::vector<std::string> dependencies; // direct ones, in order
    };

    explicit BundleWriter(std::string internalName) : name_(std::move(internalName)) {}

    // Adds an asset entry: its main object first, then its sub-objects. Throws
    // std::invalid_argument for an entry without objects or a path already added (case ignored
    // over Unicode).
    void AddAsset(std::string path, std::vector<Object> objects);
    // Adds the manifest under kManifestAssetName.
    void AddManifest(const std::vector<ManifestEntry>& bundles);

    // The bundle file: `padding` bytes that are never read, then the bundle data.
    std::vector<uint8_t> Write(uint64_t padding = 0) const;

    // The payload of a manifest, and of a text in UTF-8.
    static std::vector<uint8_t> ManifestPayload(const std::vector<ManifestEntry>& bundles);
    static std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

private:
    struct Entry {
        std::string path;
        std::vector<Object> objects;
    };
    std::string name_;
    std::vector<Entry> entries_;
};

} // namespace engine
