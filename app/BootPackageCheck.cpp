#include "app/BootPackageCheck.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <nettle/base64.h>
#include <nettle/eddsa.h>
#include <stdexcept>
#include <sys/random.h>
#include <variant>

namespace {

using Key = std::array<uint8_t, ED25519_KEY_SIZE>;
using Signature = std::array<uint8_t, ED25519_SIGNATURE_SIZE>;

// The end-of-central-directory record.
constexpr size_t kEndRecordSize = 22;
constexpr uint32_t kEndRecordMagic = 0x06054b50;
constexpr uint32_t kLocalHeaderMagic = 0x04034b50;
constexpr size_t kMaxCommentSize = 0xFFFF;
constexpr size_t kCommentLengthAt = 20; // offset of the comment length inside the record

uint16_t Le16(std::string_view b, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}
uint32_t Le32(std::string_view b, size_t at) {
    return Le16(b, at) | static_cast<uint32_t>(Le16(b, at + 2)) << 16;
}

std::string Base64(const uint8_t* bytes, size_t size) {
    std::string out(BASE64_ENCODE_RAW_LENGTH(size), '\0');
    base64_encode_raw(out.data(), size, bytes);
    return out;
}

// The bytes of `text` when it is exactly their Base64 form (padded, no white space).
template <size_t N> std::optional<std::array<uint8_t, N>> FromBase64(std::string_view text) {
    if (text.size() != BASE64_ENCODE_RAW_LENGTH(N)) return std::nullopt;
    std::array<uint8_t, N> out{};
    base64_decode_ctx ctx;
    base64_decode_init(&ctx);
    uint8_t buffer[BASE64_DECODE_LENGTH(BASE64_ENCODE_RAW_LENGTH(N))];
    size_t length = sizeof buffer;
    if (!base64_decode_update(&ctx, &length, buffer, text.size(), text.data()) ||
        !base64_decode_final(&ctx) || length != N)
        return std::nullopt;
    std::memcpy(out.data(), buffer, N);
    // The decoder skips white space and ignores unused bits: only the one canonical text passes.
    if (Base64(out.data(), N) != text) return std::nullopt;
    return out;
}

Key PrivateKey(const std::string& text) {
    std::optional<Key> key = FromBase64<ED25519_KEY_SIZE>(text);
    if (!key) throw std::invalid_argument("the private key is not 32 bytes in Base64");
    return *key;
}

// Where the archive's end record lies, or why the file is not exactly one archive. The one walk
// that both signing and the check go through.
struct ArchiveEnd {
    size_t record = 0;      // offset of the end record
    size_t commentSize = 0; // the comment that ends the file
};

std::variant<ArchiveEnd, std::string> FindEnd(std::string_view file) {
    if (file.size() < kEndRecordSize) return std::string("the package is too short to be an archive");
    // The record is the last one in the file; its comment may hide no other one (the signature
    // comment cannot), so the search from the end finds it.
    size_t lowest =
        file.size() - kEndRecordSize > kMaxCommentSize ? file.size() - kEndRecordSize - kMaxCommentSize : 0;
    size_t at = file.size() - kEndRecordSize;
    while (Le32(file, at) != kEndRecordMagic) {
        if (at == lowest) return std::string("the package has no end of central directory");
        --at;
    }
    ArchiveEnd end{at, Le16(file, at + kCommentLengthAt)};
    if (at + kEndRecordSize + end.commentSize > file.size())
        return std::string("the end of central directory is damaged");
    if (at + kEndRecordSize + end.commentSize < file.size())
        return std::string("the package has data after its archive");

    uint16_t disk = Le16(file, at + 4), directoryDisk = Le16(file, at + 6);
    uint16_t entriesHere = Le16(file, at + 8), entries = Le16(file, at + 10);
    uint32_t directorySize = Le32(file, at + 12), directoryOffset = Le32(file, at + 16);
    if (entries == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF)
        return std::string("Zip64 archives are not accepted");
    if (disk != 0 || directoryDisk != 0 || entriesHere != entries)
        return std::string("spanned archives are not accepted");
    uint64_t directoryEnd = uint64_t{directoryOffset} + directorySize;
    if (directoryEnd > at) return std::string("the central directory is damaged");
    if (directoryEnd < at || (entries > 0 && Le32(file, 0) != kLocalHeaderMagic))
        return std::string("the package has data before its archive");
    return end;
}

} // namespace

BootPackageCheck::KeyPair BootPackageCheck::GenerateKeyPair() {
    Key seed{};
    for (size_t got = 0; got < seed.size();) {
        ssize_t n = ::getrandom(seed.data() + got, seed.size() - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            throw std::runtime_error(std::string("cannot read the system's random source: ") +
                                     std::strerror(errno));
        got += static_cast<size_t>(n);
    }
    KeyPair pair;
    pair.privateKey = Base64(seed.data(), seed.size());
    pair.publicKey = PublicKeyOf(pair.privateKey);
    std::memset(seed.data(), 0, seed.size());
    return pair;
}

std::string BootPackageCheck::PublicKeyOf(const std::string& privateKey) {
    Key seed = PrivateKey(privateKey);
    Key pub{};
    ed25519_sha512_public_key(pub.data(), seed.data());
    return Base64(pub.data(), pub.size());
}

std::string BootPackageCheck::KeyFileText(std::string_view label, const std::string& key) {
    return std::string(label) + " " + key + "\n";
}

std::optional<std::string> BootPackageCheck::KeyFromFileText(std::string_view text, std::string_view label) {
    if (text.ends_with('\n')) text.remove_suffix(1);
    if (text.ends_with('\r')) text.remove_suffix(1);
    if (!text.starts_with(label) || text.size() <= label.size() || text[label.size()] != ' ')
        return std::nullopt;
    std::string_view key = text.substr(label.size() + 1);
    if (!FromBase64<ED25519_KEY_SIZE>(key)) return std::nullopt;
    return std::string(key);
}

std::string BootPackageCheck::Sign(std::string archive, const std::string& privateKey) {
    Key seed = PrivateKey(privateKey);
    auto found = FindEnd(archive);
    if (auto* why = std::get_if<std::string>(&found)) throw std::invalid_argument("cannot sign: " + *why);
    if (std::get<ArchiveEnd>(found).commentSize != 0)
        throw std::invalid_argument("cannot sign: the archive has a comment");

    Key pub{};
    ed25519_sha512_public_key(pub.data(), seed.data());
    Signature signature{};
    ed25519_sha512_sign(pub.data(), seed.data(), archive.size(),
                        reinterpret_cast<const uint8_t*>(archive.data()), signature.data());
    std::memset(seed.data(), 0, seed.size());

    std::string comment = kCommentPrefix + Base64(signature.data(), signature.size());
    size_t lengthAt = std::get<ArchiveEnd>(found).record + kCommentLengthAt;
    archive[lengthAt] = static_cast<char>(comment.size() & 0xFF);
    archive[lengthAt + 1] = static_cast<char>(comment.size() >> 8);
    return archive + comment;
}

std::optional<std::string> BootPackageCheck::Refusal(std::string& package, const std::string& publicKey) {
    if (publicKey.empty()) return "no public key is configured";
    std::optional<Key> pub = FromBase64<ED25519_KEY_SIZE>(publicKey);
    if (!pub) return "the configured public key is not 32 bytes in Base64";

    const std::string_view bytes = package;
    auto found = FindEnd(bytes);
    if (auto* why = std::get_if<std::string>(&found)) return *why;
    ArchiveEnd end = std::get<ArchiveEnd>(found);
    if (end.commentSize == 0) return "the package is not signed";
    std::string_view comment = bytes.substr(bytes.size() - end.commentSize);
    std::string_view prefix = kCommentPrefix;
    std::optional<Signature> signature;
    if (comment.starts_with(prefix))
        signature = FromBase64<ED25519_SIGNATURE_SIZE>(comment.substr(prefix.size()));
    if (!signature) return "the package's comment is not a signature";

    // What was signed: the archive with an empty comment. The comment length is cleared in place
    // for the check and put back after it, so a large package is never held twice.
    const size_t lengthAt = end.record + kCommentLengthAt;
    const char length[2] = {package[lengthAt], package[lengthAt + 1]};
    package[lengthAt] = 0;
    package[lengthAt + 1] = 0;
    const bool verified = ed25519_sha512_verify(pub->data(), end.record + kEndRecordSize,
                                                reinterpret_cast<const uint8_t*>(package.data()), signature->data());
    package[lengthAt] = length[0];
    package[lengthAt + 1] = length[1];
    if (!verified) return "the signature does not match the package";
    return std::nullopt;
}

std::optional<std::string> BootPackageCheck::Refusal(std::string_view package, const std::string& publicKey) {
    std::string copy(package);
    return Refusal(copy, publicKey);
}
