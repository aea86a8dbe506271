/*
 * Checks the bundle format from both sides: BundleWriter produces bytes, and BundleFile parses
 * them back or refuses them with BundleFormatError. Good input is checked by name, entry, object
 * and payload. Bad input comes in two kinds, plain damage that the header or checksum checks
 * catch, and tables altered under a recomputed checksum, which have to be caught by the checks on
 * the table itself. The 128-bit hash is tested for its text form at the end.
 */
#include "engine/BundleFile.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/BundleWriter.h"
#include "engine/Hash128.h"

namespace {

using engine::AssetKind;
using engine::BundleFile;
using engine::BundleFormatError;
using engine::BundleWriter;

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Two entries, one of them with three objects, the last with an empty payload, so reading covers
// several objects per path and a zero size. It returns a fresh writer on each call.
BundleWriter SampleWriter() {
    BundleWriter w("ui/main");
    w.AddAsset("Assets/UI/Title.txt", {{AssetKind::Text, "Title", Bytes("hello")}});
    w.AddAsset("Assets/UI/Atlas.png", {{AssetKind::Texture, "Atlas", Bytes("PNG")},
                                       {AssetKind::Texture, "Icon", Bytes("i")},
                                       {AssetKind::Texture, "Empty", {}}});
    return w;
}

TEST(BundleFileTest, ReadsWhatTheWriterWrote) {
    // The bundle starts after this many bytes, and Parse is told the same number as its offset.
    // The odd values 1 and 77 show that the start needs no alignment.
    for (uint64_t padding : {0u, 1u, 77u}) {
        SCOPED_TRACE(padding);
        BundleFile f = BundleFile::Parse(SampleWriter().Write(padding), padding);
        EXPECT_EQ(f.Name(), "ui/main");
        ASSERT_EQ(f.Entries().size(), 2u);
        const BundleFile::Entry* atlas = f.Find("assets/ui/ATLAS.png");
        ASSERT_NE(atlas, nullptr);
        ASSERT_EQ(atlas->objects.size(), 3u);
        EXPECT_EQ(atlas->objects[1].name, "Icon");
        auto icon = f.Payload(atlas->objects[1]);
        EXPECT_EQ(std::string(icon.begin(), icon.end()), "i");
        // An empty payload is a valid object and gives an empty range, not an error.
        EXPECT_EQ(f.Payload(atlas->objects[2]).size(), 0u);
        auto title = f.Payload(f.Find("Assets/UI/Title.txt")->objects[0]);
        EXPECT_EQ(std::string(title.begin(), title.end()), "hello");
        EXPECT_EQ(f.Find("Assets/UI/None.txt"), nullptr);
    }
}

TEST(BundleFileTest, TheChecksumIsStableAndCanBeRequired) {
    std::vector<uint8_t> a = SampleWriter().Write(0);
    std::vector<uint8_t> b = SampleWriter().Write(10);
    uint32_t crc = BundleFile::Parse(a).Crc();
    // Ten bytes of padding leave the checksum unchanged, so it covers the bundle and not what
    // stands before it.
    EXPECT_EQ(BundleFile::Parse(b, 10).Crc(), crc);
    EXPECT_NO_THROW(BundleFile::Parse(a, 0, crc));
    // Adding 1 gives a different value for every crc, as unsigned overflow wraps to 0.
    EXPECT_THROW(BundleFile::Parse(a, 0, crc + 1), BundleFormatError);
}

TEST(BundleFileTest, DamagedFilesGiveAClearError) {
    const std::vector<uint8_t> good = SampleWriter().Write(0);
    // Changes a copy, so each case starts from the intact bytes and has just one kind of damage.
    auto with = [&](auto change) {
        std::vector<uint8_t> b = good;
        change(b);
        return b;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint64_t offset;
        const char* message;
    };
    // The expected messages also fix which check speaks first. A missing last byte must read as
    // truncated, not corrupt, so length comes before checksum. Byte 25 lies in the name: 20 header
    // bytes and a 4-byte length put "ui/main" at 24, and the flip turns its 'i' into 'h'. Byte 4
    // holds the version and lies ahead of the checksummed range, which starts at 12.
    const Case cases[] = {
        {"empty file", {}, 0, "not a bundle file"},
        {"text file", Bytes("{\"list\": []}"), 0, "not a bundle file"},
        {"wrong offset", good, 5, "not a bundle file"},
        {"offset past the end", good, good.size() + 1, "lies past the end"},
        {"header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 10), 0, "truncated"},
        {"last byte missing", std::vector<uint8_t>(good.begin(), good.end() - 1), 0, "truncated"},
        {"half the file", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2), 0, "truncated"},
        {"payload byte flipped", with([](auto& b) { b.back() ^= 1; }), 0, "corrupt"},
        {"name byte flipped", with([](auto& b) { b[25] ^= 1; }), 0, "corrupt"},
        {"newer version", with([](auto& b) { b[4] = 9; }), 0, "version 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Caught by hand rather than with EXPECT_THROW because the message is compared as well. A
        // parse that returns is recorded as a failure and the loop goes on.
        try {
            BundleFile::Parse(c.bytes, c.offset);
            ADD_FAILURE() << "parsed";
        } catch (const BundleFormatError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// A table that lies about its contents, with a checksum that matches the lie.
std::vector<uint8_t> Forged(std::vector<uint8_t> bytes) {
    // The checksum covers everything from byte 12 on and is stored at bytes 8 to 11, lowest byte
    // first: 0x11223344 becomes 44 33 22 11. The input must be at least 12 bytes long, or the
    // subtraction wraps.
    uint32_t crc = BundleFile::Checksum(std::span<const uint8_t>(bytes.data() + 12, bytes.size() - 12));
    for (int i = 0; i < 4; ++i)
        bytes[8 + i] = static_cast<uint8_t>(crc >> (8 * i));
    return bytes;
}

TEST(BundleFileTest, AForgedTableIsRefusedWithoutReadingOutOfBounds) {
    BundleWriter w("a");
    w.AddAsset("p", {{AssetKind::Text, "p", Bytes("xyz")}});
    const std::vector<uint8_t> good = w.Write();
    // Header 20 bytes, name length 4 + "a", entry count at 25, path length at 29, "p" at 33,
    // object count at 34, kind at 38, name length at 39, "p" at 43, offset at 44, size at 52.
    auto set32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    auto set64 = [](std::vector<uint8_t>& b, size_t at, uint64_t v) {
        for (int i = 0; i < 8; ++i)
            b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> change;
    };
    // The sizes are chosen to break simple bounds checks. With a size of UINT64_MAX, an offset of
    // 60 plus the size wraps to 59, so a test on the sum alone would accept it.
    const Case cases[] = {
        {"huge entry count", [&](auto& b) { set32(b, 25, 0xFFFFFFFF); }},
        {"huge path length", [&](auto& b) { set32(b, 29, 0x7FFFFFFF); }},
        {"no objects", [&](auto& b) { set32(b, 34, 0); }},
        {"huge object count", [&](auto& b) { set32(b, 34, 0x10000000); }},
        {"unknown kind", [&](auto& b) { b[38] = 42; }},
        {"payload offset past the end", [&](auto& b) { set64(b, 44, 1000); }},
        {"payload inside the table", [&](auto& b) { set64(b, 44, 3); }},
        {"payload size overflows", [&](auto& b) { set64(b, 52, UINT64_MAX); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = good;
        c.change(bytes);
        // The checksum is computed after the change. In the other order the parse would stop at
        // the checksum and never reach the table checks.
        EXPECT_THROW(BundleFile::Parse(Forged(bytes)), BundleFormatError);
    }
}

TEST(BundleWriterTest, RefusesAnAssetTwiceOrWithoutObjects) {
    BundleWriter w("b");
    w.AddAsset("Assets/A.txt", {{AssetKind::Text, "A", {}}});
    // Paths that differ only in case count as the same asset. An object with no bytes is accepted
    // above, but an asset with no objects is not.
    EXPECT_THROW(w.AddAsset("assets/a.TXT", {{AssetKind::Text, "A", {}}}), std::invalid_argument);
    EXPECT_THROW(w.AddAsset("Assets/B.txt", {}), std::invalid_argument);
}

TEST(Hash128Test, WritesAndReads32HexDigits) {
    // The first half supplies the leading 16 digits. Output is in lower case, while parsing takes
    // either case.
    engine::Hash128 h{0x0123456789abcdefULL, 0xfedcba9876543210ULL};
    EXPECT_EQ(h.ToString(), "0123456789abcdeffedcba9876543210");
    EXPECT_EQ(engine::Hash128::Parse("0123456789ABCDEFfedcba9876543210"), h);
    EXPECT_EQ(engine::Hash128{}.ToString(), std::string(32, '0'));
    // In turn: no digits, too few, the right length with a letter that is not hex, and 33 digits.
    for (const char* bad :
         {"", "0123", "0123456789abcdeffedcba987654321g", "0123456789abcdeffedcba98765432100"})
        EXPECT_FALSE(engine::Hash128::Parse(bad).has_value()) << bad;
    const uint8_t digest[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // Bytes are taken in order, so the first byte, 1, becomes the leading "01" whatever the byte
    // order of the machine.
    EXPECT_EQ(engine::Hash128::FromBytes(digest).ToString(), "0102030405060708090a0b0c0d0e0f10");
}

} // namespace
