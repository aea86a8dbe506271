// Engine-wide asset housekeeping.
#pragma once

namespace engine {

class Resources {
public:
    // Destroys every loaded asset whose bundle was unloaded without its objects.
    static void UnloadUnusedAssets();
    // How often UnloadUnusedAssets ran since the running Engine started.
    static int UnloadUnusedAssetsCount();
};

} // namespace engine
