// An asynchronous asset load in progress; a frame routine waits on it (co_await the shared_ptr).
#pragma once

#include <memory>
#include <optional>

#include "engine/Routine.h"
#include "resources/Asset.h"

namespace Tolvik {

class AssetLoadRequest : public engine::Awaitable {
public:
    // The loaded asset; null until the load is done and when nothing was loaded.
    virtual std::shared_ptr<Tolvik::Asset> Asset() = 0;
    // For loads with sub-assets: the asset and its sub-assets; nothing otherwise and until done.
    virtual std::optional<AssetArray> AllAssets() = 0;

protected:
    AssetLoadRequest() = default;
};

} // namespace Tolvik
