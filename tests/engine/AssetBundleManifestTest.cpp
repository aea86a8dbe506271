/*
 * Checks the dependency lists and hashes that a bundle manifest answers, and the parsing of its
 * JSON payload. Lookups of unknown names give empty results, while malformed payloads throw.
 */
#include "engine/AssetBundleManifest.h"

#include <gtest/gtest.h>

#include "engine/BundleWriter.h"

namespace {

using engine::AssetBundleManifest;

TEST(AssetBundleManifestTest, AnswersDependenciesAndHashes) {
    // The dependencies form a diamond: a needs b and c, and both need d. The full list for a names
    // d once and leaves out a itself.
    AssetBundleManifest m(
        {{"a", engine::Hash128{1, 2}, {"b", "c"}}, {"b", {}, {"d"}}, {"c", {}, {"d"}}, {"d", {}, {}}});
    EXPECT_EQ(m.GetAllAssetBundles(), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(m.GetDirectDependencies("a"), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(m.GetAllDependencies("a"), (std::vector<std::string>{"b", "c", "d"}));
    EXPECT_TRUE(m.GetDirectDependencies("none").empty());
    // The first number fills the upper 16 hex digits and the second the lower 16.
    EXPECT_EQ(m.GetAssetBundleHash("a").ToString(), "00000000000000010000000000000002");
    EXPECT_EQ(m.GetAssetBundleHash("none").ToString(), std::string(32, '0'));
}

TEST(AssetBundleManifestTest, AllDependenciesEndOnACycle) {
    // From a the walk reaches b, then c, whose dependencies are the start and a bundle already
    // seen. Without a record of visited names it would not end.
    AssetBundleManifest m({{"a", {}, {"b"}}, {"b", {}, {"c"}}, {"c", {}, {"a", "b"}}});
    EXPECT_EQ(m.GetAllDependencies("a"), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(m.GetAllDependencies("c"), (std::vector<std::string>{"a", "b"}));
}

TEST(AssetBundleManifestTest, ReadsTheWritersPayload) {
    std::vector<uint8_t> payload = engine::BundleWriter::ManifestPayload(
        {{"ui", engine::Hash128{7, 8}, {"common"}}, {"common", engine::Hash128{9, 10}, {}}});
    auto bundles = AssetBundleManifest::ParsePayload(std::string(payload.begin(), payload.end()));
    ASSERT_EQ(bundles.size(), 2u);
    EXPECT_EQ(bundles[0].name, "ui");
    EXPECT_EQ(bundles[0].dependencies, std::vector<std::string>{"common"});
    EXPECT_EQ(bundles[1].hash, (engine::Hash128{9, 10}));
}

TEST(AssetBundleManifestTest, RefusesMalformedPayloads) {
    // The cases go from the outside in: broken JSON, a wrong root, a missing or wrong list, an
    // entry that is no object or has no name, a hash that is not hex, wrong dependencies and,
    // last, a repeated name.
    const char* cases[] = {
        "",
        "not json",
        "[]",
        "{}",
        "{\"bundles\": {}}",
        "{\"bundles\": [1]}",
        "{\"bundles\": [{\"hash\": \"00\"}]}",
        "{\"bundles\": [{\"name\": \"a\", \"hash\": \"xyz\"}]}",
        "{\"bundles\": [{\"name\": \"a\", \"dependencies\": \"b\"}]}",
        "{\"bundles\": [{\"name\": \"a\", \"dependencies\": [1]}]}",
        "{\"bundles\": [{\"name\": \"a\"}, {\"name\": \"a\"}]}",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_THROW(AssetBundleManifest::ParsePayload(text), std::runtime_error);
    }
}

} // namespace
