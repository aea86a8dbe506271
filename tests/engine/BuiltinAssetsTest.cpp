// The built-in asset store: assets stored by path, loaded by path and type, owned by the engine.
#include "engine/BuiltinAssets.h"

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/TextAsset.h"
#include "engine/Texture2D.h"

namespace {

using engine::BuiltinAssets;
using engine::TextAsset;

// Every asset made here has the name "t", so the tests tell assets apart by path and pointer.
std::unique_ptr<TextAsset> Text(const std::string& s) {
    return std::make_unique<TextAsset>("t", std::vector<uint8_t>(s.begin(), s.end()));
}

TEST(BuiltinAssets, LoadsByPathWithCaseIgnoredAndByType) {
    engine::Engine eng;
    TextAsset* stored = BuiltinAssets::Add("Lua/UI/Main.lua", Text("main"));
    EXPECT_EQ(BuiltinAssets::Load("lua/ui/main.lua"), stored);
    EXPECT_EQ(BuiltinAssets::Load<TextAsset>("LUA/ui/MAIN.lua"), stored);
    // A type mismatch gives null, just as an unknown path does; neither throws. Bad arguments to
    // Add do throw.
    EXPECT_EQ(BuiltinAssets::Load<engine::Texture2D>("lua/ui/main.lua"), nullptr) << "wrong type";
    EXPECT_EQ(BuiltinAssets::Load("lua/ui/other.lua"), nullptr);
    // The path was added in mixed case and is listed in lower case.
    EXPECT_EQ(BuiltinAssets::Paths(), std::vector<std::string>{"lua/ui/main.lua"});
    EXPECT_THROW(BuiltinAssets::Add("", Text("x")), std::invalid_argument);
    EXPECT_THROW(BuiltinAssets::Add("p", std::unique_ptr<TextAsset>()), std::invalid_argument);
}

TEST(BuiltinAssets, ReplacingOrRemovingDestroysTheEarlierAsset) {
    engine::Engine eng;
    engine::Ref<TextAsset> first = BuiltinAssets::Add("a.txt", Text("1"));
    // "A.TXT" and "a.txt" are one key, so this Add replaces the first asset and destroys it, which
    // the Ref to it shows by reading null.
    TextAsset* second = BuiltinAssets::Add("A.TXT", Text("2"));
    EXPECT_EQ(first.Get(), nullptr);
    EXPECT_EQ(BuiltinAssets::Load<TextAsset>("a.txt"), second);
    // Taken before Remove because the raw pointer dangles once the store destroys the asset, while
    // a Ref turns null.
    engine::Ref<TextAsset> kept(second);
    EXPECT_TRUE(BuiltinAssets::Remove("a.txt"));
    // Removing a path that is no longer there reports false and does not throw.
    EXPECT_FALSE(BuiltinAssets::Remove("a.txt"));
    EXPECT_EQ(kept.Get(), nullptr);
    EXPECT_EQ(BuiltinAssets::Load("a.txt"), nullptr);
}

TEST(BuiltinAssets, TheStoreGoesWithItsEngine) {
    engine::Ref<TextAsset> asset;
    {
        engine::Engine eng;
        asset = BuiltinAssets::Add("x.txt", Text("x"));
        ASSERT_TRUE(asset.Get());
    }
    EXPECT_EQ(asset.Get(), nullptr);
    EXPECT_EQ(BuiltinAssets::Load("x.txt"), nullptr) << "no engine, no store";
    // A later engine begins with an empty store; nothing carries over from the one destroyed
    // above.
    engine::Engine next;
    EXPECT_EQ(BuiltinAssets::Load("x.txt"), nullptr);
    EXPECT_TRUE(BuiltinAssets::Paths().empty());
}

} // namespace
