// Build-side naming of the bundle output: its folder and file names, and the editor-mode path of a
// bundle name. Nothing in the running framework calls it.
#pragma once

#include <string>

namespace Tolvik {

class AssetBundlePathResolver {
public:
    // The editor project's folder of packaged data.
    static constexpr const char* kPackagedDataFolder = "Assets/PackagedData/";
    // The last resolver made.
    static inline AssetBundlePathResolver* instance = nullptr;

    AssetBundlePathResolver() { instance = this; }
    virtual ~AssetBundlePathResolver() {
        if (instance == this) instance = nullptr;
    }

    virtual std::string BundleSaveDirName() const { return "assetbundles"; }
    std::string BundleSavePath() const { return kPackagedDataFolder + BundleSaveDirName(); }
    virtual std::string AssetBundleFileList() const { return "assetlist.txt"; }
    // Every "." becomes "/", then the last "/" turns back into ".": ui.main.prefab -> ui/main.prefab.
    std::string GetEditorModePath(const std::string& abName) const;
};

} // namespace Tolvik
