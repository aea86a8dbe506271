/*
 * Turns the JSON payload of a manifest bundle into a list of records and answers name lookups and
 * dependency queries over it. ParsePayload does the checking and throws on the first problem; the
 * constructor then takes the list and indexes it by name. The queries go through Find, so an
 * unknown name yields an empty answer instead of an error.
 */
#include "engine/AssetBundleManifest.h"

#include <deque>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <unordered_set>

#include "engine/BundleFile.h"

namespace engine {

AssetBundleManifest::AssetBundleManifest(std::vector<Bundle> bundles) : bundles_(std::move(bundles)) {
    SetName(kManifestAssetName);
    // The index maps to positions in bundles_, so that list must not be reordered afterwards. With
    // equal names emplace keeps the first.
    for (size_t i = 0; i < bundles_.size(); ++i)
        byName_.emplace(bundles_[i].name, i);
}

std::vector<AssetBundleManifest::Bundle> AssetBundleManifest::ParsePayload(std::string_view text) {
    auto fail = [](const std::string& what) -> void {
        throw std::runtime_error("bundle manifest is malformed: " + what);
    };
    // The last argument turns exceptions off: bad JSON comes back as a discarded value, which the
    // next line reports as the documented std::runtime_error.
    nlohmann::json doc = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (doc.is_discarded()) fail("not valid JSON");
    if (!doc.is_object() || !doc.contains("bundles") || !doc["bundles"].is_array())
        fail("no \"bundles\" list");
    std::vector<Bundle> out;
    std::unordered_set<std::string> seen;
    for (const nlohmann::json& b : doc["bundles"]) {
        if (!b.is_object() || !b.contains("name") || !b["name"].is_string()) fail("a bundle without a name");
        Bundle bundle;
        bundle.name = b["name"].get<std::string>();
        if (!seen.insert(bundle.name).second) fail("bundle '" + bundle.name + "' is listed twice");
        // Both hash and dependencies may be absent, but a key that is present must be well formed.
        if (b.contains("hash")) {
            auto hash = b["hash"].is_string() ? Hash128::Parse(b["hash"].get<std::string>()) : std::nullopt;
            if (!hash) fail("the hash of bundle '" + bundle.name + "' is not 32 hex digits");
            bundle.hash = *hash;
        }
        if (b.contains("dependencies")) {
            if (!b["dependencies"].is_array())
                fail("the dependencies of '" + bundle.name + "' are not a list");
            for (const nlohmann::json& d : b["dependencies"]) {
                if (!d.is_string()) fail("a dependency of '" + bundle.name + "' is not a name");
                bundle.dependencies.push_back(d.get<std::string>());
            }
        }
        out.push_back(std::move(bundle));
    }
    return out;
}

const AssetBundleManifest::Bundle* AssetBundleManifest::Find(std::string_view name) const {
    auto it = byName_.find(std::string(name));
    return it == byName_.end() ? nullptr : &bundles_[it->second];
}

std::vector<std::string> AssetBundleManifest::GetAllAssetBundles() const {
    std::vector<std::string> out;
    out.reserve(bundles_.size());
    for (const Bundle& b : bundles_)
        out.push_back(b.name);
    return out;
}

std::vector<std::string> AssetBundleManifest::GetDirectDependencies(std::string_view bundleName) const {
    const Bundle* b = Find(bundleName);
    return b ? b->dependencies : std::vector<std::string>{};
}

std::vector<std::string> AssetBundleManifest::GetAllDependencies(std::string_view bundleName) const {
    std::vector<std::string> out;
    // Starting with the bundle itself in the set keeps it out of the result when a cycle leads
    // back. If A needs B and C, B needs D, and C needs D and A, the queue yields B, C, D; the
    // second D and the A are skipped.
    std::unordered_set<std::string> seen{std::string(bundleName)};
    std::deque<std::string> queue;
    for (const std::string& d : GetDirectDependencies(bundleName))
        queue.push_back(d);
    while (!queue.empty()) {
        std::string name = std::move(queue.front());
        queue.pop_front();
        if (!seen.insert(name).second) continue;
        // A dependency that the manifest doesn't list is still reported; it just adds nothing to
        // the queue.
        out.push_back(name);
        for (const std::string& d : GetDirectDependencies(name))
            queue.push_back(d);
    }
    return out;
}

Hash128 AssetBundleManifest::GetAssetBundleHash(std::string_view bundleName) const {
    const Bundle* b = Find(bundleName);
    return b ? b->hash : Hash128{};
}

} // namespace engine
