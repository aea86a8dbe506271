/*
 * Exercises the signed package format, a zip archive whose comment holds a fixed prefix and an
 * Ed25519 signature in Base64, together with the keys and key files belonging to it. Most tests
 * build an archive, sign it with Sign, change something and compare the text that Refusal returns;
 * nullopt means accepted. Ordinary archives come from the project's own zip code, and unusual
 * layouts from the crafted helpers, which write the zip records directly. Damage done before
 * signing reaches the structure checks, while damage done afterwards mostly ends at the signature.
 * For archives that Sign itself rejects, WithSignature attaches a made-up signature.
 */
#include "app/BootPackageCheck.h"

#include "resources/ResourceUtils.h"
#include "tests/common/CraftedZip.h"
#include "tests/common/TempFolder.h"
#include "transfer/ZipHelper.h"

#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <nettle/base64.h>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;
using testcommon::ReadFile;
using testcommon::TempFolder;
using testcommon::WriteFile;

// RFC 8032, section 7.1, test 1.
const char* const kRfcSeed = "nWGxne/9WmC6hEr0kuwsxERJxWl7MmkZcDusAxyuf2A=";
// Belongs to kRfcSeed, so deriving it proves the key code agrees with the standard and not merely
// with itself. It also serves as the known good key in the key file and small-order tests.
const char* const kRfcPublic = "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=";

// An archive of the folder "hotupdate" holding a.txt, made by the project's zip code.
std::string Archive(const TempFolder& folder) {
    // The archive has an empty comment, so its last 22 bytes are the end record and its last two
    // bytes the comment length. Sign and WithSignature both depend on that.
    WriteFile(folder.Path() / "hotupdate" / "a.txt", "alpha");
    std::vector<std::string> items{folder / "hotupdate"};
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be used
    // in a function that returns a string.
    EXPECT_TRUE(Tolvik::ZipHelper::Zip(&items, folder / "plain.zip", "", nullptr, 6));
    return ReadFile(folder.Path() / "plain.zip");
}

// The offset of the end-of-central-directory record.
size_t EndRecord(const std::string& zip) { return zip.rfind(std::string("PK\x05\x06", 4)); }

TEST(BootPackageCheckTest, KeysFollowTheStandardAndKeyFilesNameTheirKind) {
    EXPECT_EQ(BootPackageCheck::PublicKeyOf(kRfcSeed), kRfcPublic);
    // Eight Base64 characters hold at most six bytes, too few for a 32-byte seed.
    EXPECT_THROW(BootPackageCheck::PublicKeyOf("c2hvcnQ="), std::invalid_argument);

    BootPackageCheck::KeyPair a = BootPackageCheck::GenerateKeyPair(),
                              b = BootPackageCheck::GenerateKeyPair();
    EXPECT_NE(a.privateKey, b.privateKey);
    EXPECT_EQ(BootPackageCheck::PublicKeyOf(a.privateKey), a.publicKey);

    std::string file = BootPackageCheck::KeyFileText(BootPackageCheck::kPublicKeyLabel, kRfcPublic);
    EXPECT_EQ(file, std::string("tolvik-ed25519-public ") + kRfcPublic + "\n");
    // The reader accepts LF, CRLF or no line end, but exactly one space and only the label it was
    // asked for. A public key file offered as a private one is refused, and so is a key without
    // any label.
    struct Case {
        std::string text;
        const char* label;
        bool accepted;
    } cases[] = {
        {file, BootPackageCheck::kPublicKeyLabel, true},
        {std::string("tolvik-ed25519-public ") + kRfcPublic + "\r\n", BootPackageCheck::kPublicKeyLabel,
         true},
        {std::string("tolvik-ed25519-public ") + kRfcPublic, BootPackageCheck::kPublicKeyLabel, true},
        {file, BootPackageCheck::kPrivateKeyLabel, false},
        {std::string("tolvik-ed25519-public  ") + kRfcPublic, BootPackageCheck::kPublicKeyLabel, false},
        {std::string("tolvik-ed25519-public ") + std::string(kRfcPublic).substr(1),
         BootPackageCheck::kPublicKeyLabel, false},
        {std::string("tolvik-ed25519-public 21qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURp="),
         BootPackageCheck::kPublicKeyLabel, false}, // unused bits set: not the canonical text
        {kRfcPublic, BootPackageCheck::kPublicKeyLabel, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::optional<std::string> key = BootPackageCheck::KeyFromFileText(c.text, c.label);
        EXPECT_EQ(key.has_value(), c.accepted);
        if (key) {
            EXPECT_EQ(*key, kRfcPublic);
        }
    }
}

TEST(BootPackageCheckTest, ASignedArchiveIsAcceptedAndEveryDamageIsRefusedWithItsReason) {
    TempFolder folder;
    const std::string plain = Archive(folder);
    BootPackageCheck::KeyPair key = BootPackageCheck::GenerateKeyPair();
    const std::string package = BootPackageCheck::Sign(plain, key.privateKey);
    // The last two bytes are left out because they hold the comment length, which signing changes
    // from 0; every other byte of the archive must stay as it was.
    ASSERT_EQ(package.substr(0, plain.size() - 2), plain.substr(0, plain.size() - 2)) << "signing appends";
    // The prefix has 15 characters, and a 64-byte signature takes 88 in Base64 (22 groups of 4),
    // so signing adds 103 bytes.
    EXPECT_EQ(package.size(), plain.size() + 15 + 88);
    EXPECT_EQ(package.substr(plain.size(), 15), "tolvik-ed25519:");
    EXPECT_EQ(BootPackageCheck::Refusal(package, key.publicKey), std::nullopt);

    const size_t end = EndRecord(package);
    // Works on a copy, so each case differs from the good package in one byte only.
    auto changed = [&](size_t at, char to) {
        std::string p = package;
        p[at] = to;
        return p;
    };
    // The comment replaced by `comment`, its length field following.
    auto withComment = [&](const std::string& comment) {
        // The end record is 22 bytes long without its comment and stores the comment length in
        // bytes 20 and 21, low byte first. Keeping that length right means a refusal comes from
        // the comment's content and not from a damaged record; 103 is stored as 103 and 0.
        std::string p = package.substr(0, end + 22) + comment;
        p[end + 20] = static_cast<char>(comment.size() & 0xFF);
        p[end + 21] = static_cast<char>(comment.size() >> 8);
        return p;
    };
    const std::string signature = package.substr(plain.size() + 15);
    const BootPackageCheck::KeyPair other = BootPackageCheck::GenerateKeyPair();
    // Two bytes in front move the whole archive, while the directory offset in the end record
    // still counts from the old start.
    std::string leading = std::string("MZ") + package;

    // The flipped archive bytes are reported as a signature mismatch, so the signature is checked
    // before the entries are compared. The short signature keeps 84 characters, which is still
    // whole Base64 groups but only 61 bytes. The one with white space keeps its 88 characters, so
    // its length cannot be the reason. Raising the length field by one claims 104 comment bytes
    // where 103 exist.
    struct Case {
        const char* name;
        std::string bytes;
        std::string publicKey;
        const char* refusal;
    } cases[] = {
        {"a byte of the first entry", changed(40, package[40] ^ 1), key.publicKey,
         "the signature does not match the package"},
        {"a byte of the central directory", changed(end - 3, package[end - 3] ^ 1), key.publicKey,
         "the signature does not match the package"},
        {"a byte of the signature",
         withComment("tolvik-ed25519:" + std::string(1, signature[0] == 'A' ? 'B' : 'A') +
                     signature.substr(1)),
         key.publicKey, "the signature does not match the package"},
        {"signed by another key", BootPackageCheck::Sign(plain, other.privateKey), key.publicKey,
         "the signature does not match the package"},
        {"unsigned", plain, key.publicKey, "the package is not signed"},
        {"another prefix", withComment("tolvik-ed25519;" + signature), key.publicKey,
         "the package's comment is not a signature"},
        {"a character outside Base64", withComment("tolvik-ed25519:!" + signature.substr(1)), key.publicKey,
         "the package's comment is not a signature"},
        {"a short signature", withComment("tolvik-ed25519:" + signature.substr(4)), key.publicKey,
         "the package's comment is not a signature"},
        {"white space in the signature",
         withComment("tolvik-ed25519:" + signature.substr(0, 40) + "\n" + signature.substr(41)),
         key.publicKey, "the package's comment is not a signature"},
        {"a comment length past the end", changed(end + 20, static_cast<char>(package[end + 20] + 1)),
         key.publicKey, "the end of central directory is damaged"},
        {"trailing data", package + "x", key.publicKey, "the package has data after its archive"},
        {"leading data", leading, key.publicKey, "the package has data before its archive"},
        {"no end record", package.substr(0, end), key.publicKey,
         "the package has no end of central directory"},
        {"too short", "PK", key.publicKey, "the package is too short to be an archive"},
        {"no key configured", package, "", "no public key is configured"},
        {"a damaged key", package, key.publicKey.substr(2),
         "the configured public key is not 32 bytes in Base64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BootPackageCheck::Refusal(c.bytes, c.publicKey), std::optional<std::string>(c.refusal));
    }
}

// The check may work on the caller's buffer, so both ways out, acceptance and refusal, must leave
// its bytes unchanged.
TEST(BootPackageCheckTest, TheCheckInPlaceLeavesThePackageAsItWas) {
    TempFolder folder;
    BootPackageCheck::KeyPair key = BootPackageCheck::GenerateKeyPair();
    const std::string package = BootPackageCheck::Sign(Archive(folder), key.privateKey);
    std::string bytes = package;
    EXPECT_EQ(BootPackageCheck::Refusal(bytes, key.publicKey), std::nullopt);
    EXPECT_EQ(bytes, package);
    bytes[10] = static_cast<char>(bytes[10] ^ 1);
    // Taken after the flip: the buffer has to match its damaged state, not the good package.
    const std::string damaged = bytes;
    EXPECT_EQ(BootPackageCheck::Refusal(bytes, key.publicKey),
              std::optional<std::string>("the signature does not match the package"));
    EXPECT_EQ(bytes, damaged);
}

TEST(BootPackageCheckTest, SigningRefusesWhatIsNotOneArchiveWithAnEmptyComment) {
    TempFolder folder;
    const std::string plain = Archive(folder);
    BootPackageCheck::KeyPair key = BootPackageCheck::GenerateKeyPair();
    std::string signedOnce = BootPackageCheck::Sign(plain, key.privateKey);
    // A signed package already has a comment, so it cannot be signed a second time; the plain
    // archive has to be signed again instead.
    EXPECT_THROW(BootPackageCheck::Sign(signedOnce, key.privateKey), std::invalid_argument);
    EXPECT_THROW(BootPackageCheck::Sign(plain + "x", key.privateKey), std::invalid_argument);
    EXPECT_THROW(BootPackageCheck::Sign("not a zip at all", key.privateKey), std::invalid_argument);
    EXPECT_THROW(BootPackageCheck::Sign(plain, "c2hvcnQ="), std::invalid_argument);
    // An archive without entries is one archive too.
    std::vector<std::string> none;
    ASSERT_TRUE(Tolvik::ZipHelper::Zip(&none, folder / "empty.zip", "", nullptr, 6));
    std::string empty = BootPackageCheck::Sign(ReadFile(folder.Path() / "empty.zip"), key.privateKey);
    EXPECT_EQ(BootPackageCheck::Refusal(empty, key.publicKey), std::nullopt);
    // Without entries the directory has offset 0 and size 0, so the end record belongs at byte 0.
    // The two extra bytes put it at 2, and that difference alone gives the prefix away.
    EXPECT_EQ(BootPackageCheck::Refusal("xx" + empty, key.publicKey),
              std::optional<std::string>("the package has data before its archive"));
}

// The Base64 text of 32 bytes.
std::string Base64Of(const std::array<uint8_t, 32>& bytes) {
    // 32 bytes make 44 Base64 characters. The encoder writes no terminating NUL, so the string
    // must have its full size beforehand.
    std::string out(BASE64_ENCODE_RAW_LENGTH(32), '\0');
    base64_encode_raw(out.data(), 32, bytes.data());
    return out;
}

// The 32 bytes given in hexadecimal, little-endian as keys are written.
std::array<uint8_t, 32> FromHex(const std::string& hex) {
    // Expects 64 digits and reads two per byte in the order written, so the text "26e8..." gives
    // 0x26 as byte 0. The first byte is the lowest of the number.
    std::array<uint8_t, 32> out{};
    for (size_t i = 0; i < 32; ++i)
        out[i] = static_cast<uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    return out;
}

// The y coordinates of the eight points of small order (of orders 1, 2, 4 and 8), and the two that
// have a second encoding above the field's prime: every encoding of a point of small order, with
// or without the sign bit.
std::vector<std::array<uint8_t, 32>> SmallOrderKeys() {
    const char* ys[] = {
        "0000000000000000000000000000000000000000000000000000000000000000", // 0: order 4
        "0100000000000000000000000000000000000000000000000000000000000000", // 1: the identity
        "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", // p-1: order 2
        "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05", // order 8
        "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a", // order 8
        "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", // p, that is 0
        "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", // p+1, that is 1
    };
    std::vector<std::array<uint8_t, 32>> out;
    for (const char* y : ys) {
        std::array<uint8_t, 32> key = FromHex(y);
        out.push_back(key);
        // The top bit of the last byte is the sign of x, so flipping it turns 7f into ff and
        // leaves y alone. Seven y values with both signs make 14 keys.
        key[31] ^= 0x80;
        out.push_back(key);
    }
    return out;
}

// `archive` with a comment holding the given 64 signature bytes.
std::string WithSignature(std::string archive, const std::array<uint8_t, 64>& signature) {
    // Takes an archive with an empty comment, since the new comment is simply put at the end. No
    // check is made here, which lets a test attach a signature that Sign would not produce.
    std::string comment(BASE64_ENCODE_RAW_LENGTH(64), '\0');
    base64_encode_raw(comment.data(), 64, signature.data());
    comment = BootPackageCheck::kCommentPrefix + comment;
    const size_t end = EndRecord(archive);
    // Prefix and signature come to 103 characters, which fits in the low byte, so the high byte is
    // 0.
    archive[end + 20] = static_cast<char>(comment.size());
    archive[end + 21] = 0;
    return archive + comment;
}

TEST(BootPackageCheckTest, AKeyOfSmallOrderIsRefusedSoNoForgedSignatureVerifies) {
    TempFolder folder;
    const std::string plain = Archive(folder);
    // R = the identity, S = 0: [S]B = R + [k]A holds for the identity as A whatever was signed.
    std::array<uint8_t, 64> forged{};
    // Byte 0 belongs to R, whose first 32 bytes now read as y = 1, the identity; the other 32
    // bytes are S and stay 0.
    forged[0] = 1;
    const std::string forgery = WithSignature(plain, forged);
    for (const auto& bytes : SmallOrderKeys()) {
        const std::string key = Base64Of(bytes);
        SCOPED_TRACE(key);
        // Key check, package check and key file reader must agree on such a key. The package check
        // has to refuse it before verifying, because with the identity as key this forged
        // signature would satisfy the equation for any archive.
        EXPECT_EQ(BootPackageCheck::KeyRefusal(key),
                  std::optional<std::string>("the configured public key is a point of small order"));
        EXPECT_EQ(BootPackageCheck::Refusal(forgery, key),
                  std::optional<std::string>("the configured public key is a point of small order"));
        EXPECT_EQ(BootPackageCheck::KeyFromFileText(
                      BootPackageCheck::KeyFileText(BootPackageCheck::kPublicKeyLabel, key),
                      BootPackageCheck::kPublicKeyLabel),
                  std::nullopt);
    }
    // The counterpart to the loop: an ordinary key must pass, or a check that refuses everything
    // would pass this test too.
    EXPECT_EQ(BootPackageCheck::KeyRefusal(kRfcPublic), std::nullopt);
    EXPECT_EQ(BootPackageCheck::KeyRefusal(""), std::optional<std::string>("no public key is configured"));
}

TEST(BootPackageCheckTest, TheTopFolderIsTheHotUpdateFolder) {
    // The name is kept in two constants, one for the check and one for the resource code. Changing
    // one alone would make the check demand a folder that the resources do not use.
    EXPECT_EQ(BootPackageCheck::kTopFolder, Tolvik::ResourceUtils::HotUpdateFolder);
}

TEST(BootPackageCheckTest, EveryEntryMustLieUnderTheTopFolder) {
    const BootPackageCheck::KeyPair key = BootPackageCheck::GenerateKeyPair();
    // Names ending in a slash become entries without data. The archive is signed after it is built
    // and Sign accepts these names, so a refusal comes from the name rules of the check and not
    // from the signature.
    auto package = [&](std::vector<std::string> names) {
        std::vector<crafted::Entry> entries;
        for (const std::string& n : names)
            entries.push_back({n, n.ends_with('/') ? "" : "data of " + n, "", ""});
        return BootPackageCheck::Sign(crafted::Archive(entries), key.privateKey);
    };
    const std::string outside = "an entry lies outside the top folder \"hotupdate/\": ";
    // The name must begin with the folder and its slash, which is why "hotupdate" and
    // "hotupdate.zip" fail. Empty, "." and ".." parts are refused even where the path would still
    // end inside the folder. The name with a NUL is built with its length of 16, because otherwise
    // the string would end at the NUL.
    struct Case {
        std::vector<std::string> names;
        std::string refusal; // empty: accepted
    } cases[] = {
        {{"hotupdate/", "hotupdate/a.lua", "hotupdate/lua/", "hotupdate/lua/b.lua"}, ""},
        {{"hotupdate/a.lua"}, ""},
        {{"hotupdate/", "hotupdate/../outside.txt"}, outside + "'hotupdate/../outside.txt'"},
        {{"hotupdate/", "settings.json"}, outside + "'settings.json'"},
        {{"hotupdate.zip"}, outside + "'hotupdate.zip'"},
        {{"hotupdate"}, outside + "'hotupdate'"},
        {{"/hotupdate/a.lua"}, outside + "'/hotupdate/a.lua'"},
        {{"hotupdate/./a.lua"}, outside + "'hotupdate/./a.lua'"},
        {{"hotupdate//a.lua"}, outside + "'hotupdate//a.lua'"},
        {{"hotupdate/lua/.."}, outside + "'hotupdate/lua/..'"},
        {{"hotupdate\\..\\..\\bs.txt"}, "an entry name holds a backslash: 'hotupdate\\..\\..\\bs.txt'"},
        {{"hotupdate/a\\b.lua"}, "an entry name holds a backslash: 'hotupdate/a\\b.lua'"},
        {{std::string("hotupdate/a\0.lua", 16)}, "an entry name holds a NUL byte"},
        {{"hotupdate/\xff.lua"}, "an entry name is not UTF-8: 'hotupdate/\xff.lua'"},
        {{"hotupdate/\xc3\xa4.lua"}, ""},
        {{"hotupdate/a.lua", "hotupdate/a.lua"}, "two entries are named 'hotupdate/a.lua'"},
    };
    for (const Case& c : cases) {
        // In every case the last name is the one that decides the result.
        SCOPED_TRACE(c.names.back());
        std::optional<std::string> expected;
        if (!c.refusal.empty()) expected = c.refusal;
        EXPECT_EQ(BootPackageCheck::Refusal(package(c.names), key.publicKey), expected);
    }
}

using crafted::Layout;

// Fixes a name that lies under the top folder, so the refusal has to come from the layout and not
// from that name.
Layout TwoDirectories(bool fakeDirectory) {
    return crafted::TwoDirectories("hotupdate/a.lua", fakeDirectory);
}

TEST(BootPackageCheckTest, APackageIsExactlyOneArchiveWithNothingBetweenItsParts) {
    const BootPackageCheck::KeyPair key = BootPackageCheck::GenerateKeyPair();
    const crafted::Entry a{"hotupdate/a.lua", "print(1)", "", ""}, b{"hotupdate/b.lua", "print(2)", "", ""};
    crafted::Entry gap = b;
    gap.before = "junk";
    // A Zip64 end locator just before the end record (in the last entry's file comment).
    crafted::Entry locator = b;
    // Four signature bytes and 16 more make the 20 bytes of a Zip64 locator. A file comment closes
    // its directory entry, so these bytes end exactly where the end record starts, the place where
    // a Zip64 reader looks.
    locator.fileComment = std::string("PK\x06\x07", 4) + std::string(16, '\0');
    // A null refusal means accepted. Sign takes all these layouts, so a valid signature alone does
    // not make a package acceptable: the check must also account for every byte between the parts.
    struct Case {
        const char* name;
        std::string archive;
        const char* refusal;
    } cases[] = {
        {"two entries", crafted::Archive({a, b}), nullptr},
        {"bytes between two entries", crafted::Archive({a, gap}), "the package has data outside its entries"},
        {"bytes before the central directory", crafted::Archive({a, b}, "junk"),
         "the package has data outside its entries"},
        {"a hidden entry", TwoDirectories(false).archive, "the package has data outside its entries"},
        {"a second central directory in a file comment", TwoDirectories(true).archive,
         "the package has data outside its entries"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<std::string> expected;
        if (c.refusal) expected = c.refusal;
        EXPECT_EQ(BootPackageCheck::Refusal(BootPackageCheck::Sign(c.archive, key.privateKey), key.publicKey),
                  expected);
    }

    // A local header that differs from its central directory entry in its time, and an entry
    // whose extra field names it anew (a reader taking that name unpacks another file).
    std::string otherTime = crafted::Archive({a, b});
    // Byte 10 starts the modification time in the first local header; the directory keeps the old
    // value. The change is made before signing, so the signature matches and the comparison of the
    // two headers is what refuses.
    otherTime[10] = static_cast<char>(otherTime[10] ^ 1);
    EXPECT_EQ(BootPackageCheck::Refusal(BootPackageCheck::Sign(otherTime, key.privateKey), key.publicKey),
              std::optional<std::string>("the central directory is damaged"));
    {
        std::string lh = crafted::LocalHeader(a);
        std::string field;
        // 0x7075 marks the Info-ZIP Unicode Path field, which gives an entry another name. Its 14
        // bytes are one version byte, four CRC bytes and the nine characters of the name.
        crafted::Put16(field, 0x7075);
        crafted::Put16(field, 5 + 9);
        field += std::string("\x01\0\0\0\0", 5) + "../a.lua!";
        // Bytes 28 and 29 of a local header hold the length of the extra field. It is 4 + 14 = 18
        // here, so the low byte is enough.
        lh[28] = static_cast<char>(field.size());
        std::string withField = lh + field + a.data;
        // Must be read before the directory entry is added, because the end record needs the place
        // where the directory starts: 30 + 15 + 18 + 8 = 71.
        const uint32_t directory = static_cast<uint32_t>(withField.size());
        std::string entry = crafted::DirectoryEntry(a, 0);
        withField += entry + crafted::EndRecord(1, static_cast<uint32_t>(entry.size()), directory);
        EXPECT_EQ(BootPackageCheck::Refusal(BootPackageCheck::Sign(withField, key.privateKey), key.publicKey),
                  std::optional<std::string>("the entry 'hotupdate/a.lua' carries a second name"));
    }

    // Signing refuses it too, so its signature here is made up.
    const std::string zip64 = crafted::Archive({a, locator});
    EXPECT_THROW(BootPackageCheck::Sign(zip64, key.privateKey), std::invalid_argument);
    // The signature is made up, yet the reason given is Zip64 and not a mismatch, so this test of
    // the archive comes before the signature is verified.
    EXPECT_EQ(BootPackageCheck::Refusal(WithSignature(zip64, {}), key.publicKey),
              std::optional<std::string>("Zip64 archives are not accepted"));

    // What the check read is what the archive holds.
    BootPackageCheck::Directory directory;
    const std::string package = BootPackageCheck::Sign(crafted::Archive({a, b}), key.privateKey);
    // The optional third argument receives the directory as the check read it, so a caller can
    // work from the very entries that were approved instead of parsing the archive again.
    ASSERT_EQ(BootPackageCheck::Refusal(package, key.publicKey, &directory), std::nullopt);
    ASSERT_EQ(directory.entries.size(), 2u);
    EXPECT_EQ(directory.entries[0].name, "hotupdate/a.lua");
    EXPECT_EQ(directory.entries[0].offset, 0u);
    EXPECT_EQ(directory.entries[1].name, "hotupdate/b.lua");
    // The second entry starts after a 30-byte header, a 15-byte name and 8 bytes of data, at
    // offset 53.
    EXPECT_EQ(directory.entries[1].offset, 30 + a.name.size() + a.data.size());
    EXPECT_EQ(directory.entries[1].size, 8u);
    EXPECT_EQ(directory.entries[1].crc, crafted::Crc("print(2)"));
    // The comment is returned whole, prefix included: 15 + 88 = 103 bytes.
    EXPECT_EQ(directory.comment, package.substr(package.size() - 103));
}

TEST(BootPackageCheckTest, TheTailAloneRefusesWhatHasNoSignedEndRecord) {
    TempFolder folder;
    BootPackageCheck::KeyPair key = BootPackageCheck::GenerateKeyPair();
    const std::string plain = Archive(folder);
    const std::string package = BootPackageCheck::Sign(plain, key.privateKey);
    // Returns a view and no copy, so the string passed in must outlive it; the callers below pass
    // named strings. Input no longer than kTailSize comes back whole.
    auto tail = [](const std::string& bytes) {
        return std::string_view(bytes).substr(
            bytes.size() > BootPackageCheck::kTailSize ? bytes.size() - BootPackageCheck::kTailSize : 0);
    };
    // TailRefusal gets no key, so nullopt here means that the end looks like a signed package, not
    // that the signature is right. The full size is passed along so that positions in the tail can
    // be compared with offsets in the file.
    EXPECT_EQ(BootPackageCheck::TailRefusal(package, package.size()), std::nullopt);
    const std::string big = BootPackageCheck::Sign(
        crafted::Archive({{"hotupdate/big.bin", std::string(200000, 'x'), "", ""}}), key.privateKey);
    EXPECT_EQ(BootPackageCheck::TailRefusal(tail(big), big.size()), std::nullopt);
    // When the package is longer than the tail, the two extra bytes are out of view, and the total
    // size is what shows that the end record lies two bytes too far on.
    const std::string leading = "xx" + big; // the directory no longer ends where the end record starts
    EXPECT_EQ(BootPackageCheck::TailRefusal(tail(leading), leading.size()),
              std::optional<std::string>("the package has data before its archive"));
    const std::string none(300000, '\0');
    EXPECT_EQ(BootPackageCheck::TailRefusal(tail(none), none.size()),
              std::optional<std::string>("the package has no end of central directory"));
    EXPECT_EQ(BootPackageCheck::TailRefusal(plain, plain.size()),
              std::optional<std::string>("the package is not signed"));
    std::string badComment = package;
    // The fifth byte from the end lies inside the 88 signature characters, and '!' is not a Base64
    // character.
    badComment[badComment.size() - 5] = '!';
    EXPECT_EQ(BootPackageCheck::TailRefusal(badComment, badComment.size()),
              std::optional<std::string>("the package's comment is not a signature"));
}

// A central directory that starts at byte 0x06054b50: the end record's offset field then reads as
// the record's own signature, 16 bytes after it.
TEST(BootPackageCheckTest, AnEndRecordWhoseOffsetReadsAsASignatureIsStillFound) {
    const BootPackageCheck::KeyPair key = BootPackageCheck::GenerateKeyPair();
    const std::string name = "hotupdate/big.bin";
    // The data fills what the 30-byte header and the 17-byte name leave, so the directory starts
    // at byte 101010256. Stored low byte first, that offset is 50 4b 05 06, the same four bytes as
    // the end record's signature.
    crafted::Entry big{name, std::string(0x06054b50 - 30 - name.size(), '\0'), "", ""};
    std::string archive = crafted::Archive({big});
    // Proves the set-up: with an empty comment the offset field starts six bytes before the end. A
    // search from the back meets it before the real record, so the check must reject this first
    // hit and go on. The EndRecord helper would stop at it and is not used here.
    ASSERT_EQ(archive.substr(archive.size() - 6, 4), std::string("PK\x05\x06", 4));
    // The entry data takes about 100 MB and is no longer needed, so it is released before signing
    // builds the package.
    big.data.clear();
    big.data.shrink_to_fit();
    std::string package = BootPackageCheck::Sign(std::move(archive), key.privateKey);
    EXPECT_EQ(BootPackageCheck::Refusal(package, key.publicKey), std::nullopt);
}

} // namespace
