// LuaAsset: a data asset holding the bytes of one Lua script, XXTEA-encrypted unless `encode` is
// false, and a lookup of such assets in the engine's built-in asset store by module name.
//
//   LuaAsset::Require("ui.main")   // tries "ui/main.lua", "lua/ui/main.lua", "lua/utility/ui/main.lua"
//
// Nothing in the Lua host loads scripts through it; it is a script store of its own. The key of
// the encrypted bytes is a setting with a built-in default (DefaultKey), never logged. Main thread
// only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/Object.h"

class LuaAsset final : public engine::Object {
    ENGINE_OBJECT(LuaAsset, "LuaAsset", engine::Object)
public:
    using Bytes = std::vector<uint8_t>;

    static constexpr const char* kDefaultKey = "Hx4!pQ9z@Lm2";
    // The XXTEA key of GetDecodeBytes.
    static const std::string& DefaultKey();
    static void SetDefaultKey(std::string key);
    static void ResetDefaultKey();

    // Prefixes tried, in order, after the caller's own.
    static inline std::vector<std::string> LuaSearchingPaths = {"lua/", "lua/utility/"};

    // The bytes in `data` are XXTEA-encrypted.
    bool encode = true;
    Bytes data;

    LuaAsset() = default;
    LuaAsset(Bytes bytes, bool encoded) : encode(encoded), data(std::move(bytes)) {}

    // `data` decrypted with the default key (nothing when it does not decrypt), or `data` itself
    // when it is not encrypted.
    std::optional<Bytes> GetDecodeBytes() const;

    // Require(luapath, "", 0).
    static std::optional<Bytes> Require(const std::string& luapath);
    // The script bytes of the first asset found under `search`, then under the LuaSearchingPaths
    // from index `retry` on; the asset's name is the prefix, then `luapath` without a final ".lua"
    // and with every "." made "/", then ".lua". Nothing when none is found or `luapath` is empty.
    // Throws std::out_of_range for a negative `retry`.
    static std::optional<Bytes> Require(std::string luapath, std::string search, int retry);
};
