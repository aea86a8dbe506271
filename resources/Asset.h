// One loaded asset as Lua and the Lua host see it. Handles are shared (std::shared_ptr) and live
// while anything holds them; once their bundle is unloaded they report IsDispose() and give no
// raw asset, bundle or clone.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Math.h"

namespace engine {
class GameObject;
class Object;
class Transform;
} // namespace engine

namespace Tolvik {

class Bundle;

class Asset {
public:
    virtual ~Asset() = default;

    // The asset path or name under which the asset was loaded.
    virtual std::string AssetName() const = 0;
    // A new scene object cloned from the asset, or null when the asset is not a scene object or its
    // bundle is unloaded. The clone keeps the bundle loaded while it lives.
    virtual engine::GameObject* Instantiate() = 0;
    virtual engine::GameObject* Instantiate(const engine::Vector3& position,
                                            const engine::Quaternion& rotation) = 0;
    virtual engine::GameObject* Instantiate(const engine::Vector3& position,
                                            const engine::Quaternion& rotation,
                                            engine::Transform* parent) = 0;
    // The engine object of the asset; null once its bundle is unloaded.
    virtual engine::Object* RawAsset() = 0;
    // The bundle that holds the asset; null once it is unloaded.
    virtual std::shared_ptr<Tolvik::Bundle> Bundle() = 0;
    virtual bool IsDispose() const = 0;

protected:
    Asset() = default;
    virtual void AssetName(std::string name) = 0;
};

using AssetArray = std::vector<std::shared_ptr<Asset>>;

} // namespace Tolvik
