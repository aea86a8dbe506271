#include "resources/AssetBundlePathResolver.h"

#include <gtest/gtest.h>

namespace {

using Tolvik::AssetBundlePathResolver;

TEST(AssetBundlePathResolverTest, NamesTheBundleOutput) {
    AssetBundlePathResolver resolver;
    EXPECT_EQ(AssetBundlePathResolver::instance, &resolver);
    EXPECT_EQ(resolver.BundleSaveDirName(), "assetbundles");
    EXPECT_EQ(resolver.BundleSavePath(),
              std::string(AssetBundlePathResolver::kPackagedDataFolder) + "assetbundles");
    EXPECT_EQ(resolver.AssetBundleFileList(), "assetlist.txt");
    {
        AssetBundlePathResolver later;
        EXPECT_EQ(AssetBundlePathResolver::instance, &later) << "the last one made";
    }
    EXPECT_EQ(AssetBundlePathResolver::instance, nullptr) << "never left pointing at a destroyed resolver";
}

TEST(AssetBundlePathResolverTest, EditorModePath) {
    AssetBundlePathResolver resolver;
    const std::pair<const char*, const char*> cases[] = {
        {"ui.main.prefab", "ui/main.prefab"},
        {"ui.prefab", "ui.prefab"},
        {"ui", "ui"},
        {"ui/main", "ui.main"},
        {"a.b/c.d", "a/b/c.d"},
        {"", ""},
    };
    for (const auto& [name, path] : cases)
        EXPECT_EQ(resolver.GetEditorModePath(name), path) << name;
}

} // namespace
