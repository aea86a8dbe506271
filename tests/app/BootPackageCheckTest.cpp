#include "app/BootPackageCheck.h"

#include "tests/common/TempFolder.h"
#include "transfer/ZipHelper.h"

#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;
using testcommon::ReadFile;
using testcommon::TempFolder;
using testcommon::WriteFile;

// RFC 8032, section 7.1, test 1.
const char* const kRfcSeed = "nWGxne/9WmC6hEr0kuwsxERJxWl7MmkZcDusAxyuf2A=";
const char* const kRfcPublic = "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=";

// An archive of the folder "hotupdate" holding a.txt, made by the project's zip code.
std::string Archive(const TempFolder& folder) {
    WriteFile(folder.Path() / "hotupdate" / "a.txt", "alpha");
    std::vector<std::string> items{folder / "hotupdate"};
    EXPECT_TRUE(Tolvik::ZipHelper::Zip(&items, folder / "plain.zip", "", nullptr, 6));
    return ReadFile(folder.Path() / "plain.zip");
}

// The offset of the end-of-central-directory record.
size_t EndRecord(const std::string& zip) {
    return zip.rfind(std::string("PK\x05\x06", 4));
}

TEST(BootPackageCheckTest, KeysFollowTheStandardAndKeyFilesNameTheirKind) {
    EXPECT_EQ(BootPackageCheck::PublicKeyOf(kRfcSeed), kRfcPublic);
    EXPECT_THROW(BootPackageCheck::PublicKeyOf("c2hvcnQ="), std::invalid_argument);

    BootPackageCheck::KeyPair a = BootPackageCheck::GenerateKeyPair(),
                              b = BootPackageCheck::GenerateKeyPair();
    EXPECT_NE(a.privateKey, b.privateKey);
    EXPECT_EQ(BootPackageCheck::PublicKeyOf(a.privateKey), a.publicKey);

    std::string file = BootPackageCheck::KeyFileText(BootPackageCheck::kPublicKeyLabel, kRfcPublic);
    EXPECT_EQ(file, std::string("tolvik-ed25519-public ") + kRfcPublic + "\n");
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
    ASSERT_EQ(package.substr(0, plain.size() - 2), plain.substr(0, plain.size() - 2)) << "signing appends";
    EXPECT_EQ(package.size(), plain.size() + 15 + 88);
    EXPECT_EQ(package.substr(plain.size(), 15), "tolvik-ed25519:");
    EXPECT_EQ(BootPackageCheck::Refusal(package, key.publicKey), std::nullopt);

    const size_t end = EndRecord(package);
    auto changed = [&](size_t at, char to) {
        std::string p = package;
        p[at] = to;
        return p;
    };
    // The comment replaced by `comment`, its length field following.
    auto withComment = [&](const std::string& comment) {
        std::string p = package.substr(0, end + 22) + comment;
        p[end + 20] = static_cast<char>(comment.size() & 0xFF);
        p[end + 21] = static_cast<char>(comment.size() >> 8);
        return p;
    };
    const std::string signature = package.substr(plain.size() + 15);
    const BootPackageCheck::KeyPair other = BootPackageCheck::GenerateKeyPair();
    std::string leading = std::string("MZ") + package;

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

TEST(BootPackageCheckTest, TheCheckInPlaceLeavesThePackageAsItWas) {
    TempFolder folder;
    BootPackageCheck::KeyPair key = BootPackageCheck::GenerateKeyPair();
    const std::string package = BootPackageCheck::Sign(Archive(folder), key.privateKey);
    std::string bytes = package;
    EXPECT_EQ(BootPackageCheck::Refusal(bytes, key.publicKey), std::nullopt);
    EXPECT_EQ(bytes, package);
    bytes[10] = static_cast<char>(bytes[10] ^ 1);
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
    EXPECT_THROW(BootPackageCheck::Sign(signedOnce, key.privateKey), std::invalid_argument);
    EXPECT_THROW(BootPackageCheck::Sign(plain + "x", key.privateKey), std::invalid_argument);
    EXPECT_THROW(BootPackageCheck::Sign("not a zip at all", key.privateKey), std::invalid_argument);
    EXPECT_THROW(BootPackageCheck::Sign(plain, "c2hvcnQ="), std::invalid_argument);
    // An archive without entries is one archive too.
    std::vector<std::string> none;
    ASSERT_TRUE(Tolvik::ZipHelper::Zip(&none, folder / "empty.zip", "", nullptr, 6));
    std::string empty = BootPackageCheck::Sign(ReadFile(folder.Path() / "empty.zip"), key.privateKey);
    EXPECT_EQ(BootPackageCheck::Refusal(empty, key.publicKey), std::nullopt);
    EXPECT_EQ(BootPackageCheck::Refusal("xx" + empty, key.publicKey),
              std::optional<std::string>("the package has data before its archive"));
}

} // namespace
