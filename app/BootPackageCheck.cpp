#include "app/BootPackageCheck.h"

#include <nettle/sha2.h>

#include <cctype>

namespace {

std::string Hex(const sha256_ctx& finished) {
    sha256_ctx ctx = finished;
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&ctx, sizeof digest, digest);
    static const char* const kHex = "0123456789abcdef";
    std::string out;
    out.reserve(2 * sizeof digest);
    for (uint8_t b : digest) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 0xF]);
    }
    return out;
}

}  // namespace

std::string BootPackageCheck::Sha256Hex(const std::vector<uint8_t>& data) {
    sha256_ctx ctx;
    sha256_init(&ctx);
    if (!data.empty()) sha256_update(&ctx, data.size(), data.data());
    return Hex(ctx);
}

std::optional<std::string> BootPackageCheck::Sha256Hex(std::istream& in) {
    sha256_ctx ctx;
    sha256_init(&ctx);
    std::vector<char> buffer(64 * 1024);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        std::streamsize got = in.gcount();
        if (got > 0) sha256_update(&ctx, static_cast<size_t>(got), reinterpret_cast<const uint8_t*>(buffer.data()));
    }
    if (in.bad() || !in.eof()) return std::nullopt;
    return Hex(ctx);
}

std::optional<std::string> BootPackageCheck::Refusal(std::istream& in, const std::string& expectedHex) {
    if (expectedHex.empty()) return "no expected package digest is configured";
    std::string expected;
    expected.reserve(expectedHex.size());
    for (char c : expectedHex) expected.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (expected.size() != 2 * SHA256_DIGEST_SIZE ||
        expected.find_first_not_of("0123456789abcdef") != std::string::npos)
        return "the configured package digest is not 64 hexadecimal digits";
    std::optional<std::string> actual = Sha256Hex(in);
    if (!actual) return "the package cannot be read";
    if (*actual != expected) return "the package digest does not match";
    return std::nullopt;
}
