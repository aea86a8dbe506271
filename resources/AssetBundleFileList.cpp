/*
 * Turns the asset list text into entries and these into two lookups, from asset key to bundle and
 * from bundle to its keys. FromJson keeps the strings as written; splitting and normalising wait
 * until Index, which passes each one through ReadEntry. A broken document throws, while a broken
 * entry costs only itself.
 */
#include "resources/AssetBundleFileList.h"

#include "engine/Debug.h"
#include "engine/UnicodeText.h"

#include <nlohmann/json.hpp>

namespace Tolvik {

AssetBundleFileList AssetBundleFileList::FromJson(std::string_view text) {
    // Tested before parsing, because the JSON parser would silently skip the mark.
    if (text.starts_with("\xEF\xBB\xBF"))
        throw AssetListError("assetlist.txt starts with a byte-order mark; it must be UTF-8 without one");
    // The last argument turns parse exceptions off: bad text comes back as a discarded value,
    // reported below as AssetListError.
    nlohmann::json doc = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (doc.is_discarded()) throw AssetListError("assetlist.txt is not valid JSON");
    if (!doc.is_object()) throw AssetListError("assetlist.txt must hold a JSON object with a \"list\" array");
    auto it = doc.find("list");
    if (it == doc.end() || !it->is_array()) throw AssetListError("assetlist.txt has no \"list\" array");
    AssetBundleFileList out;
    out.list.reserve(it->size());
    for (size_t i = 0; i < it->size(); ++i) {
        nlohmann::json& e = (*it)[i];
        if (!e.is_string()) {
            engine::Debug::LogError("assetlist.txt: entry " + std::to_string(i) +
                                    " is not a string; skipped");
            continue;
        }
        out.list.push_back(std::move(e.get_ref<std::string&>()));
    }
    return out;
}

bool AssetBundleFileList::ReadEntry(std::string_view entry, std::string& key, std::string& bundleName) {
    std::string_view pieces[2];
    int found = 0;
    size_t start = 0;
    // start may equal the size: after the bar in "a|" it is 2, substr yields an empty piece and
    // the entry fails for want of a second one.
    while (found < 2 && start <= entry.size()) {
        size_t bar = entry.find('|', start);
        std::string_view piece =
            entry.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start);
        if (!piece.empty()) pieces[found++] = piece;
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    if (found < 2) return false;
    std::string_view path = engine::UnicodeText::Trim(pieces[0]);
    std::string_view bundle = engine::UnicodeText::Trim(pieces[1]);
    // A blank piece is not empty above, so it takes a slot and is caught here: " |ui|x" fails and
    // does not fall back to "ui" and "x".
    if (path.empty() || bundle.empty()) return false;
    // Only the path is lower-cased; the bundle name keeps its case.
    key = engine::UnicodeText::ToLower(path);
    bundleName.assign(bundle);
    return true;
}

void AssetBundleFileList::Index(std::unordered_map<std::string, std::string>& assets,
                                std::unordered_map<std::string, std::vector<std::string>>& bundles) const {
    assets.reserve(assets.size() + list.size());
    std::string key, bundle;
    for (const std::string& entry : list) {
        if (!ReadEntry(entry, key, bundle)) {
            engine::Debug::LogError("assetlist.txt: the entry '" + entry +
                                    "' needs an asset path and a bundle name joined by \"|\"; skipped");
            continue;
        }
        // With "A|x" followed by "a|y", assets["a"] ends as "y", while bundles lists "a" under
        // both "x" and "y".
        assets[key] = bundle;
        bundles[bundle].push_back(key);
    }
}

} // namespace Tolvik
