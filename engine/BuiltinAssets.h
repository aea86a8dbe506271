// The engine's built-in asset store: assets that ship inside the player itself rather than in a
// bundle, found by their path.
//
//   engine::BuiltinAssets::Add("lua/ui/main.lua", std::move(asset));
//   auto* script = engine::BuiltinAssets::Load<LuaAsset>("lua/ui/main.lua");
//
// Paths compare with case ignored over Unicode (UnicodeText). The store belongs to the running Engine and goes with it
// (its assets are destroyed then); a store is made on first use. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Object.h"

namespace engine {

class BuiltinAssets {
public:
    // Stores `asset` under `path` and returns it; an asset stored earlier under the same path is
    // destroyed. Throws std::invalid_argument for a null asset or an empty path.
    static Object* Add(std::string_view path, std::unique_ptr<Object> asset);
    template <class T>
    static T* Add(std::string_view path, std::unique_ptr<T> asset) {
        return static_cast<T*>(Add(path, std::unique_ptr<Object>(std::move(asset))));
    }

    // The asset stored under `path` when it is a `type`; null otherwise.
    static Object* Load(std::string_view path, const TypeInfo& type = Object::StaticType());
    template <class T>
    static T* Load(std::string_view path) {
        return static_cast<T*>(Load(path, T::StaticType()));
    }

    // Destroys the asset stored under `path`; false when there is none.
    static bool Remove(std::string_view path);
    // The stored paths, lower-cased, in the order they were first added.
    static std::vector<std::string> Paths();
};

} // namespace engine
