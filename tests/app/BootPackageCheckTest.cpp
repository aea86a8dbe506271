#include "app/BootPackageCheck.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

const char* const kAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const char* const kEmpty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

TEST(BootPackageCheckTest, DigestsOfBytesAndOfStreamsAgree) {
    EXPECT_EQ(BootPackageCheck::Sha256Hex(std::vector<uint8_t>{'a', 'b', 'c'}), kAbc);
    EXPECT_EQ(BootPackageCheck::Sha256Hex(std::vector<uint8_t>{}), kEmpty);
    std::istringstream abc("abc");
    EXPECT_EQ(BootPackageCheck::Sha256Hex(abc), kAbc);
    // Longer than one read buffer.
    std::string big(200000, 'x');
    std::istringstream in(big);
    EXPECT_EQ(BootPackageCheck::Sha256Hex(in), BootPackageCheck::Sha256Hex(std::vector<uint8_t>(big.begin(), big.end())));
}

TEST(BootPackageCheckTest, OnlyThePackageWithTheExpectedDigestIsAccepted) {
    std::string upper = kAbc;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    struct Case {
        std::string data, expected;
        const char* refusal;  // null: accepted
    } cases[] = {
        {"abc", kAbc, nullptr},
        {"abc", upper, nullptr},
        {"abd", kAbc, "the package digest does not match"},
        {"abc", "", "no expected package digest is configured"},
        {"abc", std::string(kAbc).substr(1), "the configured package digest is not 64 hexadecimal digits"},
        {"abc", std::string(63, 'a') + "g", "the configured package digest is not 64 hexadecimal digits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data + " / " + c.expected);
        std::istringstream in(c.data);
        auto refusal = BootPackageCheck::Refusal(in, c.expected);
        if (!c.refusal)
            EXPECT_FALSE(refusal) << *refusal;
        else
            EXPECT_EQ(refusal, std::optional<std::string>(c.refusal));
    }
}

TEST(BootPackageCheckTest, AnUnreadableStreamIsRefused) {
    std::istringstream in("abc");
    in.setstate(std::ios::badbit);
    EXPECT_EQ(BootPackageCheck::Refusal(in, kAbc), std::optional<std::string>("the package cannot be read"));
}

}  // namespace
