// Feeds arbitrary text to the asset-list reader. Every input must either be refused with
// AssetListError or read; what is read must index without a fault, and every key the index holds
// must be trimmed and lower-cased (over Unicode: it is its own lower-cased, trimmed form) and name
// a bundle, itself trimmed.

#include "engine/UnicodeText.h"
#include "resources/AssetBundleFileList.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);

    std::string key, bundle;
    if (Tolvik::AssetBundleFileList::ReadEntry(text, key, bundle) && (key.empty() || bundle.empty()))
        __builtin_trap();

    Tolvik::AssetBundleFileList list;
    try {
        list = Tolvik::AssetBundleFileList::FromJson(text);
    } catch (const Tolvik::AssetListError&) {
        return 0;
    }
    std::unordered_map<std::string, std::string> assets;
    std::unordered_map<std::string, std::vector<std::string>> bundles;
    list.Index(assets, bundles);
    for (const auto& [k, b] : assets) {
        if (k.empty() || b.empty()) __builtin_trap();
        for (char c : k)
            if (c >= 'A' && c <= 'Z') __builtin_trap();
        if (engine::UnicodeText::ToLower(k) != k || engine::UnicodeText::Trim(k) != k) __builtin_trap();
        if (engine::UnicodeText::Trim(b) != b) __builtin_trap();
        if (!bundles.contains(b)) __builtin_trap();
    }
    return 0;
}
