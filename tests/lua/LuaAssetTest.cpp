// LuaAsset: decoding with the default key and the lookup in the built-in asset store.
#include "lua/LuaAsset.h"

#include <gtest/gtest.h>

#include "engine/BuiltinAssets.h"
#include "engine/Engine.h"
#include "lua/XXTEA.h"
#include "luabind/LuaEnvironment.h"

namespace {

using Bytes = LuaAsset::Bytes;

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }
// An empty optional prints as "<null>", so a failed decode or a missed lookup stays distinct from
// empty text and can be compared like any other string.
std::string Text(const std::optional<Bytes>& b) { return b ? std::string(b->begin(), b->end()) : "<null>"; }

class LuaAssetTest : public ::testing::Test {
protected:
    engine::Engine eng;

    // The default key is static and outlives the fixture. The check against kDefaultKey in the
    // first test holds only if a test that changed the key has put it back.
    void TearDown() override { LuaAsset::ResetDefaultKey(); }

    static void Add(const std::string& path, const std::string& source, bool encode = true) {
        // Encryption uses the key in force at the time of the call, and the same flag goes to the
        // asset, so the stored data and its flag agree.
        Bytes data = encode ? Security::XXTEA::Encrypt(B(source), LuaAsset::DefaultKey()) : B(source);
        engine::BuiltinAssets::Add(path, std::make_unique<LuaAsset>(std::move(data), encode));
    }
};

TEST_F(LuaAssetTest, DecodesWithTheDefaultKeyOrReturnsPlainData) {
    EXPECT_EQ(LuaAsset::DefaultKey(), LuaAsset::kDefaultKey);
    EXPECT_EQ(std::string(LuaAsset::kDefaultKey).size(), 12u);
    LuaAsset encrypted(Security::XXTEA::Encrypt(B("return 1"), LuaAsset::DefaultKey()), true);
    EXPECT_EQ(Text(encrypted.GetDecodeBytes()), "return 1");
    LuaAsset plain(B("return 2"), false);
    EXPECT_EQ(Text(plain.GetDecodeBytes()), "return 2");
    LuaAsset fresh;
    EXPECT_TRUE(fresh.encode) << "assets are encrypted unless said otherwise";

    // The key is a setting: data made under another key no longer decode.
    LuaAsset::SetDefaultKey("another-key!");
    // The asset was built before the key changed, so this shows that the key is read at decode
    // time, not kept from construction.
    EXPECT_FALSE(encrypted.GetDecodeBytes());
    EXPECT_EQ(Text(plain.GetDecodeBytes()), "return 2");
}

TEST_F(LuaAssetTest, RequireTriesTheCallersPrefixThenTheSearchingPaths) {
    Add("ui/main.lua", "ui main");
    Add("lua/net.lua", "net", false);
    Add("lua/utility/str/fmt.lua", "fmt");
    Add("lua/utility/net.lua", "utility net");
    // The caller's prefix comes first, then the searching paths lua/ and lua/utility/ from index
    // retry on. "net" with retry 0 misses net.lua and finds lua/net.lua; with retry 1 it skips
    // lua/ and finds lua/utility/net.lua.
    const std::tuple<std::string, std::string, int, std::string> cases[] = {
        {"ui.main", "", 0, "ui main"}, {"ui.main.lua", "", 0, "ui main"}, // with or without the extension
        {"ui/main", "", 0, "ui main"}, {"net", "", 0, "net"},             // found under lua/
        {"str.fmt", "", 0, "fmt"},                                        // found under lua/utility/
        {"main", "ui/", 0, "ui main"},                                    // the caller's own prefix first
        {"net", "", 1, "utility net"},                                    // retry 1 starts at lua/utility/
        {"net", "", 2, "<null>"},                                         // no prefix left after the caller's
        {"none", "", 0, "<null>"},     {"", "", 0, "<null>"},
    };
    for (const auto& [path, search, retry, want] : cases)
        EXPECT_EQ(Text(LuaAsset::Require(path, search, retry)), want)
            << path << " " << search << " " << retry;
    std::string path = "ui.main.lua";
    EXPECT_EQ(Text(LuaAsset::Require(path)), "ui main");
    EXPECT_EQ(path, "ui.main.lua") << "the one-argument form leaves its argument alone";
    EXPECT_THROW(LuaAsset::Require("net", "", -1), std::out_of_range);
}

TEST_F(LuaAssetTest, AnAssetThatDoesNotDecodeIsPassedOver) {
    // Plain bytes flagged as encoded fail to decode. Since lua/ is tried before lua/utility/, the
    // result below proves that the search goes on after such a hit.
    engine::BuiltinAssets::Add("lua/cfg.lua", std::make_unique<LuaAsset>(B("not xxtea data at all"), true));
    Add("lua/utility/cfg.lua", "the good one");
    EXPECT_EQ(Text(LuaAsset::Require("cfg")), "the good one");
}

TEST_F(LuaAssetTest, LuaReachesLuaAssetAndXXTEA) {
    Add("lua/greet.lua", "return 'hi'");
    luabind::LuaEnvironment env;
    EXPECT_EQ(env.DoString("return load(LuaAsset.Require('greet'))()")[0].AsString(), "hi");
    // A miss reaches Lua as nil, not as a raised error.
    EXPECT_TRUE(env.DoString("return LuaAsset.Require('absent') == nil")[0].AsBool());
    // Lua counts from 1, so index 2 is the second searching path.
    EXPECT_EQ(env.DoString("return LuaAsset.LuaSearchingPaths[2]")[0].AsString(), "lua/utility/");
    EXPECT_EQ(
        env.DoString("local x = Security.XXTEA; return x.DecryptToString(x.Encrypt('txt', 'k'), 'k')")[0]
            .AsString(),
        "txt");
}

} // namespace
