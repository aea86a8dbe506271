#include "engine/Resources.h"

#include "engine/AssetBundle.h"

namespace engine {

void Resources::UnloadUnusedAssets() { AssetBundle::SweepUnloadedAssets(); }

int Resources::UnloadUnusedAssetsCount() { return AssetBundle::SweepCount(); }

} // namespace engine
