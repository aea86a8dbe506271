// What the packer builds: bundles with their assets and dependencies, read from a content folder's
// content.json (see README.md) or put together in code (the tests build their fixtures this way).
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/BundleFile.h"

namespace packer {

// Bad content: the text names the file, bundle or asset at fault.
class PackError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ObjectSpec {
    engine::AssetKind kind;
    std::string name;
    std::vector<uint8_t> payload;
};

struct AssetSpec {
    std::string path;                // the asset path, as the asset list writes it
    std::vector<ObjectSpec> objects; // the main object, then its sub-objects
};

struct BundleSpec {
    std::string name;
    std::vector<std::string> dependencies; // direct ones, in order
    std::vector<AssetSpec> assets;
};

struct ContentSpec {
    std::vector<BundleSpec> bundles;

    // The bundle named `name`, made (at the end) when there is none.
    BundleSpec& Bundle(const std::string& name);

    // Adds one asset of one object; its object name is the file name of `path` without extension.
    void AddAsset(const std::string& bundle, const std::string& path, engine::AssetKind kind,
                  std::vector<uint8_t> payload);
    void AddText(const std::string& bundle, const std::string& path, std::string_view text);
    // A Lua module: `modulePath` is its path below the script root with ".lua" ("ui/main.lua"); it
    // becomes the text asset "Assets/LuaBundle/<modulePath>.bytes", DES-encrypted with `scriptKey`.
    void AddLuaScript(const std::string& bundle, const std::string& modulePath, std::string_view source,
                      const std::string& scriptKey);

    // Reads `folder`/content.json and the files it names; the Lua scripts of its "lua" section are
    // encrypted with `scriptKey`. Throws PackError.
    static ContentSpec ReadFolder(const std::filesystem::path& folder, const std::string& scriptKey);
};

// The object name an asset path gives: its file name without the extension.
std::string ObjectNameOf(std::string_view assetPath);

} // namespace packer
