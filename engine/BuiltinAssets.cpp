/*
 * Keeps a list of assets keyed by lower-cased path, whose lifetime is tied to the running engine.
 * Every public call reaches the list through TheStore, which creates it on first use. Lookups are
 * linear scans, and the list keeps insertion order, which Paths reports.
 */
#include "engine/BuiltinAssets.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "engine/BundleFile.h"
#include "engine/Engine.h"
#include "engine/UnicodeText.h"

namespace engine {

namespace {

struct Entry {
    std::string path; // lower-cased
    std::unique_ptr<Object> asset;
};

struct Store {
    std::vector<Entry> entries;

    Entry* Find(const std::string& lowered) {
        auto it =
            std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.path == lowered; });
        return it == entries.end() ? nullptr : &*it;
    }
};

// Only a weak reference, so this global doesn't keep assets alive past their engine. Once it
// expires, the next use builds an empty store.
std::weak_ptr<Store> g_store;

// The store of the running engine. A frame hook that does nothing owns it, so it goes when the
// engine goes.
Store& TheStore() {
    if (auto live = g_store.lock()) return *live;
    auto store = std::make_shared<Store>();
    Engine::Current().AddHook(FramePhase::FrameEnd, [store] {});
    g_store = store;
    return *store;
}

} // namespace

Object* BuiltinAssets::Add(std::string_view path, std::unique_ptr<Object> asset) {
    if (!asset) throw std::invalid_argument("BuiltinAssets::Add: the asset is null");
    if (path.empty()) throw std::invalid_argument("BuiltinAssets::Add: the path is empty");
    Store& store = TheStore();
    std::string lowered = UnicodeText::ToLower(path);
    // Taken before the move below empties `asset`.
    Object* stored = asset.get();
    if (Entry* e = store.Find(lowered)) {
        std::unique_ptr<Object> old = std::exchange(e->asset, std::move(asset));
        return stored; // `old` is destroyed here, after the entry already holds the new asset
    }
    store.entries.push_back({std::move(lowered), std::move(asset)});
    return stored;
}

Object* BuiltinAssets::Load(std::string_view path, const TypeInfo& type) {
    // Tested first because TheStore may call Engine::Current(), which is meant for a running
    // engine.
    if (!Engine::Exists()) return nullptr;
    Entry* e = TheStore().Find(UnicodeText::ToLower(path));
    if (!e || !e->asset->GetType().IsA(type)) return nullptr;
    return e->asset.get();
}

bool BuiltinAssets::Remove(std::string_view path) {
    if (!Engine::Exists()) return false;
    Store& store = TheStore();
    std::string lowered = UnicodeText::ToLower(path);
    auto it = std::find_if(store.entries.begin(), store.entries.end(),
                           [&](const Entry& e) { return e.path == lowered; });
    if (it == store.entries.end()) return false;
    // The asset is moved out and its entry erased first, so its destructor runs on return, when
    // the path is already gone from the store.
    std::unique_ptr<Object> old = std::move(it->asset);
    store.entries.erase(it);
    return true;
}

std::vector<std::string> BuiltinAssets::Paths() {
    std::vector<std::string> out;
    if (!Engine::Exists()) return out;
    for (const Entry& e : TheStore().entries)
        out.push_back(e.path);
    return out;
}

} // namespace engine
