// The asset list (assetbundles/assetlist.txt): UTF-8 JSON holding one object whose member "list" is
// an array of entries "asset path|bundle name"; other members are ignored.
//
//   {"list": ["Assets/LuaBundle/main.lua.bytes|lua", "Assets/UI/Main.json|ui"]}
//
// The list comes from content that can be downloaded, so nothing in it may crash the reader: text
// that is not such an object is refused with AssetListError, and an entry without both parts is
// skipped with an error in the log.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Tolvik {

class AssetListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class AssetBundleFileList {
public:
    std::vector<std::string> list;

    // Reads the list. Refuses (AssetListError) invalid JSON, a missing or non-array "list", and
    // text that starts with a byte-order mark. Elements that are not strings are skipped with an
    // error.
    static AssetBundleFileList FromJson(std::string_view text);

    // Splits an entry at every "|", drops the empty pieces and takes the first two: the asset path
    // (trimmed, lower-cased) and the bundle name (trimmed), both over Unicode (UnicodeText). False
    // when either is missing.
    static bool ReadEntry(std::string_view entry, std::string& key, std::string& bundleName);

    // Fills the lookups in list order: assets[key] = bundle name (a later entry replaces an earlier
    // one) and bundles[bundle name] gets the key appended (not de-duplicated). Entries without both
    // parts are skipped with an error.
    void Index(std::unordered_map<std::string, std::string>& assets,
               std::unordered_map<std::string, std::vector<std::string>>& bundles) const;
};

} // namespace Tolvik
