#include "app/BootPackageCheck.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <nettle/base64.h>
#include <nettle/eddsa.h>
#include <set>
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
template <size_t N>
std::optional<std::array<uint8_t, N>> FromBase64(std::string_view text) {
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

// The encodings of the points of small order (orders 1, 2, 4 and 8): their y coordinates, with
// the sign bit cleared, including the two that have a second encoding at or above the prime.
// Checking a signature against such a key proves nothing: R = the identity and S = 0 verify for
// the identity, whatever was signed.
constexpr uint8_t kSmallOrder[][ED25519_KEY_SIZE] = {
    {0},                                                                     // 0 (order 4)
    {1},                                                                     // 1 (the identity)
    {0xec, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, // p-1 (order 2)
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
    {0x26, 0xe8, 0x95, 0x8f, 0xc2, 0xb2, 0x27, 0xb0, 0x45, 0xc3, 0xf4, 0x89, // order 8
     0xf2, 0xef, 0x98, 0xf0, 0xd5, 0xdf, 0xac, 0x05, 0xd3, 0xc6, 0x33, 0x39,
     0xb1, 0x38, 0x02, 0x88, 0x6d, 0x53, 0xfc, 0x05},
    {0xc7, 0x17, 0x6a, 0x70, 0x3d, 0x4d, 0xd8, 0x4f, 0xba, 0x3c, 0x0b, 0x76, // order 8
     0x0d, 0x10, 0x67, 0x0f, 0x2a, 0x20, 0x53, 0xfa, 0x2c, 0x39, 0xcc, 0xc6,
     0x4e, 0xc7, 0xfd, 0x77, 0x92, 0xac, 0x03, 0x7a},
    {0xed, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, // p (0 again)
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
    {0xee, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, // p+1 (1 again)
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
};

bool IsSmallOrder(const Key& key) {
    Key y = key;
    y[ED25519_KEY_SIZE - 1] &= 0x7f;
    for (const auto& small : kSmallOrder)
        if (std::memcmp(y.data(), small, ED25519_KEY_SIZE) == 0) return true;
    return false;
}

constexpr uint32_t kDirectoryMagic = 0x02014b50;
constexpr uint32_t kZip64LocatorMagic = 0x07064b50;
constexpr uint32_t kDescriptorMagic = 0x08074b50;
constexpr size_t kZip64LocatorSize = 20;
constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kDirectoryEntrySize = 46;

// Where the archive's end record lies, or why the file is not exactly one archive. The one walk
// that both signing and the check go through. `tail` is the end of the file, from byte
// `tailStart` on; what lies before it (the start of the archive) is not looked at when that is
// not 0.
struct ArchiveEnd {
    uint64_t record = 0;    // offset of the end record in the file
    size_t commentSize = 0; // the comment that ends the file
    uint16_t entries = 0;
    uint64_t directoryOffset = 0;
};

std::variant<ArchiveEnd, std::string> FindEnd(std::string_view tail, uint64_t tailStart = 0) {
    if (tail.size() < kEndRecordSize) return std::string("the package is too short to be an archive");
    // The record is the last one in the file, and its comment reaches exactly the end of the file.
    // A record signature met on the way that does not (the bytes of an offset field, data of an
    // entry) is none, and the search goes on. The signature comment cannot hold one.
    const size_t lowest =
        tail.size() - kEndRecordSize > kMaxCommentSize ? tail.size() - kEndRecordSize - kMaxCommentSize : 0;
    std::optional<std::string> nearest; // why the nearest record signature is no end record
    size_t at = tail.size() - kEndRecordSize;
    for (;; --at) {
        if (Le32(tail, at) == kEndRecordMagic) {
            size_t reach = at + kEndRecordSize + Le16(tail, at + kCommentLengthAt);
            if (reach == tail.size()) break;
            if (!nearest)
                nearest = reach > tail.size() ? "the end of central directory is damaged"
                                              : "the package has data after its archive";
        }
        if (at == lowest)
            return nearest ? *nearest : std::string("the package has no end of central directory");
    }
    ArchiveEnd end{tailStart + at, Le16(tail, at + kCommentLengthAt), 0, 0};

    uint16_t disk = Le16(tail, at + 4), directoryDisk = Le16(tail, at + 6);
    uint16_t entriesHere = Le16(tail, at + 8), entries = Le16(tail, at + 10);
    uint32_t directorySize = Le32(tail, at + 12), directoryOffset = Le32(tail, at + 16);
    // A Zip64 reader would take the directory from the Zip64 record a locator here points to.
    bool locator = at >= kZip64LocatorSize && Le32(tail, at - kZip64LocatorSize) == kZip64LocatorMagic;
    if (entries == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF || locator)
        return std::string("Zip64 archives are not accepted");
    if (disk != 0 || directoryDisk != 0 || entriesHere != entries)
        return std::string("spanned archives are not accepted");
    uint64_t directoryEnd = uint64_t{directoryOffset} + directorySize;
    if (directoryEnd > end.record) return std::string("the central directory is damaged");
    if (directoryEnd < end.record || (tailStart == 0 && entries > 0 && Le32(tail, 0) != kLocalHeaderMagic))
        return std::string("the package has data before its archive");
    end.entries = entries;
    end.directoryOffset = directoryOffset;
    return end;
}

bool IsUtf8(std::string_view text);

// Why `name` may not be an entry of a package; nothing when it may.
std::optional<std::string> NameRefusal(std::string_view name) {
    if (name.find('\0') != std::string_view::npos) return std::string("an entry name holds a NUL byte");
    const std::string quoted = "'" + std::string(name) + "'";
    if (name.find('\\') != std::string_view::npos) return "an entry name holds a backslash: " + quoted;
    if (!IsUtf8(name)) return "an entry name is not UTF-8: " + quoted;
    const std::string top = std::string(BootPackageCheck::kTopFolder) + "/";
    bool inside = name.starts_with(top);
    // The parts after the top folder; a folder's name ends with '/'.
    std::string_view rest = inside ? name.substr(top.size()) : std::string_view();
    if (rest.ends_with('/')) rest.remove_suffix(1);
    while (inside && !rest.empty()) {
        size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        if (part.empty() || part == "." || part == "..") inside = false;
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (slash != std::string_view::npos && rest.empty()) inside = false; // "a//" or "a/b//"
    }
    if (!inside) return "an entry lies outside the top folder \"" + top + "\": " + quoted;
    return std::nullopt;
}

// Whether the extra fields hold a Unicode path field (0x7075): a reader that takes the entry's
// name from it unpacks under another name than the one checked.
bool HasNameField(std::string_view extra) {
    while (extra.size() >= 4) {
        if (Le16(extra, 0) == 0x7075) return true;
        size_t length = 4 + size_t{Le16(extra, 2)};
        if (length > extra.size()) return false;
        extra.remove_prefix(length);
    }
    return false;
}

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool IsUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<uint8_t>(text[i]);
        size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > text.size()) return false;
        uint32_t cp = n == 1 ? b : b & (0x7F >> n);
        for (size_t k = 1; k < n; ++k) {
            const auto c = static_cast<uint8_t>(text[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = cp << 6 | (c & 0x3F);
        }
        static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n;
    }
    return true;
}

// The archive's parts, walked from its first byte: each local header where the one before it
// ends, the central directory right after the last entry, listing each of them in file order.
std::variant<BootPackageCheck::Directory, std::string> WalkDirectory(std::string_view file,
                                                                     const ArchiveEnd& end) {
    BootPackageCheck::Directory out;
    out.directoryOffset = end.directoryOffset;
    out.comment = std::string(file.substr(file.size() - end.commentSize));
    const std::string damaged = "the central directory is damaged";
    const std::string outside = "the package has data outside its entries";
    std::set<std::string_view> names;
    uint64_t next = 0; // where the next local header must start
    uint64_t at = end.directoryOffset;
    for (uint16_t i = 0; i < end.entries; ++i) {
        if (at + kDirectoryEntrySize > end.record || Le32(file, at) != kDirectoryMagic) return damaged;
        uint16_t version = Le16(file, at + 6), flags = Le16(file, at + 8), method = Le16(file, at + 10);
        uint32_t time = Le32(file, at + 12);
        uint32_t crc = Le32(file, at + 16), compressed = Le32(file, at + 20), size = Le32(file, at + 24);
        uint16_t nameLength = Le16(file, at + 28), extraLength = Le16(file, at + 30),
                 commentLength = Le16(file, at + 32), startDisk = Le16(file, at + 34);
        uint32_t offset = Le32(file, at + 42);
        uint64_t entryEnd = at + kDirectoryEntrySize + nameLength + extraLength + commentLength;
        if (entryEnd > end.record) return damaged;
        if (compressed == 0xFFFFFFFF || size == 0xFFFFFFFF || offset == 0xFFFFFFFF)
            return std::string("Zip64 archives are not accepted");
        if (startDisk != 0) return std::string("spanned archives are not accepted");
        std::string_view name = file.substr(at + kDirectoryEntrySize, nameLength);
        if (std::optional<std::string> why = NameRefusal(name)) return *why;
        if (!names.insert(name).second) return "two entries are named '" + std::string(name) + "'";

        // Its local header: where the entry before it ended, naming the same entry.
        if (offset != next) return outside;
        if (uint64_t{offset} + kLocalHeaderSize > end.directoryOffset ||
            Le32(file, offset) != kLocalHeaderMagic)
            return damaged;
        // The same version, flags, method, time and name; the same CRC and sizes, unless they
        // follow the data (then they may also be 0 here).
        uint16_t localVersion = Le16(file, offset + 4), localFlags = Le16(file, offset + 6),
                 localMethod = Le16(file, offset + 8);
        uint32_t localTime = Le32(file, offset + 10);
        uint16_t localName = Le16(file, offset + 26), localExtra = Le16(file, offset + 28);
        uint64_t data = uint64_t{offset} + kLocalHeaderSize + localName + localExtra;
        if (data > end.directoryOffset || localVersion != version || localFlags != flags ||
            localMethod != method || localTime != time ||
            file.substr(offset + kLocalHeaderSize, localName) != name)
            return damaged;
        if (HasNameField(file.substr(at + kDirectoryEntrySize + nameLength, extraLength)) ||
            HasNameField(file.substr(offset + kLocalHeaderSize + localName, localExtra)))
            return "the entry '" + std::string(name) + "' carries a second name";
        const bool descriptor = (flags & 0x08) != 0;
        const bool same = Le32(file, offset + 14) == crc && Le32(file, offset + 18) == compressed &&
                          Le32(file, offset + 22) == size;
        const bool zero =
            Le32(file, offset + 14) == 0 && Le32(file, offset + 18) == 0 && Le32(file, offset + 22) == 0;
        if (!same && !(descriptor && zero)) return damaged;
        next = data + compressed;
        if (descriptor) { // CRC and sizes follow the data, with or without a signature
            if (next + 4 <= end.directoryOffset && Le32(file, next) == kDescriptorMagic) next += 4;
            next += 12;
        }
        if (next > end.directoryOffset) return damaged;
        out.entries.push_back({std::string(name), offset, compressed, size, crc, method});
        at = entryEnd;
    }
    if (next != end.directoryOffset) return outside;
    if (at != end.record) return damaged;
    return out;
}

// The signature in the comment of the file ending at `end`, or why there is none.
std::variant<Signature, std::string> SignatureOf(std::string_view tail, const ArchiveEnd& end) {
    if (end.commentSize == 0) return std::string("the package is not signed");
    std::string_view comment = tail.substr(tail.size() - end.commentSize);
    std::string_view prefix = BootPackageCheck::kCommentPrefix;
    std::optional<Signature> signature;
    if (comment.starts_with(prefix))
        signature = FromBase64<ED25519_SIGNATURE_SIZE>(comment.substr(prefix.size()));
    if (!signature) return std::string("the package's comment is not a signature");
    return *signature;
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
    std::optional<Key> bytes = FromBase64<ED25519_KEY_SIZE>(key);
    if (!bytes || (label == kPublicKeyLabel && IsSmallOrder(*bytes))) return std::nullopt;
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
    size_t lengthAt = static_cast<size_t>(std::get<ArchiveEnd>(found).record) + kCommentLengthAt;
    archive[lengthAt] = static_cast<char>(comment.size() & 0xFF);
    archive[lengthAt + 1] = static_cast<char>(comment.size() >> 8);
    return archive + comment;
}

std::optional<std::string> BootPackageCheck::KeyRefusal(const std::string& publicKey) {
    if (publicKey.empty()) return "no public key is configured";
    std::optional<Key> pub = FromBase64<ED25519_KEY_SIZE>(publicKey);
    if (!pub) return "the configured public key is not 32 bytes in Base64";
    if (IsSmallOrder(*pub)) return "the configured public key is a point of small order";
    return std::nullopt;
}

std::variant<BootPackageCheck::Directory, std::string>
BootPackageCheck::ReadDirectory(std::string_view file) {
    auto found = FindEnd(file);
    if (auto* why = std::get_if<std::string>(&found)) return *why;
    return WalkDirectory(file, std::get<ArchiveEnd>(found));
}

std::optional<std::string> BootPackageCheck::TailRefusal(std::string_view tail, uint64_t fileSize) {
    if (tail.size() > fileSize) return "the package is shorter than its tail";
    auto found = FindEnd(tail, fileSize - tail.size());
    if (auto* why = std::get_if<std::string>(&found)) return *why;
    auto signature = SignatureOf(tail, std::get<ArchiveEnd>(found));
    if (auto* why = std::get_if<std::string>(&signature)) return *why;
    return std::nullopt;
}

std::optional<std::string> BootPackageCheck::Refusal(std::string& package, const std::string& publicKey,
                                                     Directory* directory) {
    if (std::optional<std::string> why = KeyRefusal(publicKey)) return why;
    const Key pub = *FromBase64<ED25519_KEY_SIZE>(publicKey);

    const std::string_view bytes = package;
    auto found = FindEnd(bytes);
    if (auto* why = std::get_if<std::string>(&found)) return *why;
    const ArchiveEnd end = std::get<ArchiveEnd>(found);
    auto signature = SignatureOf(bytes, end);
    if (auto* why = std::get_if<std::string>(&signature)) return *why;

    // What was signed: the archive with an empty comment. The comment length is cleared in place
    // for the check and put back after it, so a large package is never held twice.
    const size_t lengthAt = static_cast<size_t>(end.record) + kCommentLengthAt;
    const char length[2] = {package[lengthAt], package[lengthAt + 1]};
    package[lengthAt] = 0;
    package[lengthAt + 1] = 0;
    const bool verified = ed25519_sha512_verify(pub.data(), static_cast<size_t>(end.record) + kEndRecordSize,
                                                reinterpret_cast<const uint8_t*>(package.data()),
                                                std::get<Signature>(signature).data());
    package[lengthAt] = length[0];
    package[lengthAt + 1] = length[1];
    if (!verified) return "the signature does not match the package";

    // Only signed bytes reach the walk over the archive's parts.
    auto walked = WalkDirectory(bytes, end);
    if (auto* why = std::get_if<std::string>(&walked)) return *why;
    if (directory) *directory = std::move(std::get<Directory>(walked));
    return std::nullopt;
}

std::optional<std::string> BootPackageCheck::Refusal(std::string_view package, const std::string& publicKey,
                                                     Directory* directory) {
    std::string copy(package);
    return Refusal(copy, publicKey, directory);
}
