/*
 * Parses a bundle held in memory, possibly starting partway into a larger file, and hands out
 * views of its payloads. Parse checks the header, then the checksum, then the table, and throws
 * BundleFormatError at the first failure, so no partly read bundle gets out. Find and Payload then
 * work on the finished table and the shared bytes without further checks.
 */
#include "engine/BundleFile.h"
#include "engine/UnicodeText.h"

#include <zlib.h>

#include <cstring>

namespace engine {

namespace {

// Reads the table front to back; every read is checked against the end of the bundle data.
class Cursor {
public:
    // `pos` must not exceed `size`: Left() subtracts unsigned values and would wrap. The reads
    // keep this true by comparing with Left() before they advance.
    Cursor(const uint8_t* data, uint64_t size, uint64_t pos) : data_(data), size_(size), pos_(pos) {}

    uint64_t Pos() const { return pos_; }
    uint64_t Left() const { return size_ - pos_; }

    uint8_t U8() { return static_cast<uint8_t>(Fixed(1)); }
    uint16_t U16() { return static_cast<uint16_t>(Fixed(2)); }
    uint32_t U32() { return static_cast<uint32_t>(Fixed(4)); }
    uint64_t U64() { return Fixed(8); }
    // A string is a 32-bit byte count followed by that many bytes, with no terminator.
    std::string Text(const char* what) {
        uint32_t n = U32();
        if (n > Left()) Fail(std::string(what) + " runs past the end of the table");
        std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
        pos_ += n;
        return s;
    }

    [[noreturn]] static void Fail(const std::string& what) {
        throw BundleFormatError("bundle table is malformed: " + what);
    }

private:
    uint64_t Fixed(int n) {
        if (Left() < static_cast<uint64_t>(n)) Fail("the table runs past the end of the bundle data");
        uint64_t v = 0;
        // Little-endian: the highest byte is taken first and shifted up. The bytes 34 12 (hex)
        // give 0x12, then 0x1234.
        for (int i = n - 1; i >= 0; --i)
            v = (v << 8) | data_[pos_ + i];
        pos_ += n;
        return v;
    }
    const uint8_t* data_;
    uint64_t size_;
    uint64_t pos_;
};

// The smallest number of table bytes one entry and one object take.
constexpr uint64_t kMinEntryBytes = 4 + 4;
// Kind, name length, offset and size, with an empty name: 21 bytes.
constexpr uint64_t kMinObjectBytes = 1 + 4 + 8 + 8;

} // namespace

const char* AssetKindName(AssetKind kind) {
    switch (kind) {
    case AssetKind::Text:
        return "text";
    case AssetKind::AudioClip:
        return "audio clip";
    case AssetKind::Template:
        return "template";
    case AssetKind::Scene:
        return "scene";
    case AssetKind::Texture:
        return "texture";
    case AssetKind::Manifest:
        return "manifest";
    }
    // Reached for a value outside the enum. Parse compares against this exact text to reject such
    // kinds, so the two must stay in step.
    return "unknown";
}

uint32_t BundleFile::Checksum(std::span<const uint8_t> data) {
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes at most 4 GiB per call.
    while (!data.empty()) {
        size_t n = std::min<size_t>(data.size(), 1u << 30);
        crc = crc32(crc, data.data(), static_cast<uInt>(n));
        data = data.subspan(n);
    }
    return static_cast<uint32_t>(crc);
}

BundleFile BundleFile::Parse(std::vector<uint8_t> bytes, uint64_t dataOffset, uint32_t expectedCrc) {
    if (dataOffset > bytes.size())
        throw BundleFormatError("the bundle data offset " + std::to_string(dataOffset) +
                                " lies past the end of the " + std::to_string(bytes.size()) + "-byte file");
    const uint64_t available = bytes.size() - dataOffset;
    const uint8_t* d = bytes.data() + dataOffset;
    if (available < kBundleHeaderSize || std::memcmp(d, kBundleMagic, 4) != 0) {
        // Separates a bundle cut off inside its header from data that isn't a bundle at all.
        if (available >= 4 && std::memcmp(d, kBundleMagic, 4) == 0)
            throw BundleFormatError("bundle file is truncated: the header is incomplete");
        throw BundleFormatError("not a bundle file: no bundle header at byte " + std::to_string(dataOffset));
    }
    // Starts after the 4 magic bytes already compared.
    Cursor header(d, available, 4);
    uint16_t version = header.U16();
    header.U16();
    uint32_t storedCrc = header.U32();
    uint64_t size = header.U64();
    if (version != kBundleVersion)
        throw BundleFormatError("unsupported bundle format version " + std::to_string(version) +
                                " (this engine reads " + std::to_string(kBundleVersion) + ")");
    if (size < kBundleHeaderSize) Cursor::Fail("the recorded data size is smaller than the header");
    if (size > available)
        throw BundleFormatError("bundle file is truncated: " + std::to_string(available) + " of " +
                                std::to_string(size) + " bytes present");
    // The checksum covers everything from byte 12, just after the stored checksum (4 magic, 2
    // version, 2 skipped, 4 checksum). The magic and version are therefore not covered, while the
    // size field is.
    uint32_t crc = Checksum(std::span<const uint8_t>(d + 12, size - 12));
    if (crc != storedCrc)
        throw BundleFormatError("bundle file is corrupt: its checksum does not match its content");
    // Zero means the caller expects no particular checksum.
    if (expectedCrc != 0 && crc != expectedCrc)
        throw BundleFormatError("bundle checksum " + std::to_string(crc) + " differs from the expected " +
                                std::to_string(expectedCrc));

    BundleFile file;
    Cursor c(d, size, kBundleHeaderSize);
    file.name_ = c.Text("the bundle name");
    file.crc_ = crc;
    uint32_t count = c.U32();
    // Checked before reserve, so a damaged count can't ask for a huge allocation. With 80 bytes
    // left, at most 10 entries pass.
    if (count > c.Left() / kMinEntryBytes) Cursor::Fail("more entries than the table can hold");
    file.entries_.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        Entry e;
        e.path = c.Text("an asset path");
        uint32_t objects = c.U32();
        if (objects == 0) Cursor::Fail("asset '" + e.path + "' has no objects");
        if (objects > c.Left() / kMinObjectBytes) Cursor::Fail("more objects than the table can hold");
        e.objects.reserve(objects);
        for (uint32_t k = 0; k < objects; ++k) {
            Object o;
            o.kind = static_cast<AssetKind>(c.U8());
            o.name = c.Text("an object name");
            o.offset = c.U64();
            o.size = c.U64();
            if (std::string_view(AssetKindName(o.kind)) == "unknown")
                Cursor::Fail("object '" + o.name + "' of '" + e.path + "' has unknown kind " +
                             std::to_string(static_cast<int>(o.kind)));
            e.objects.push_back(std::move(o));
        }
        file.entries_.push_back(std::move(e));
    }
    // Payloads must start after the table, whose end is known only once every entry has been read,
    // hence the second pass.
    const uint64_t tableEnd = c.Pos();
    for (size_t i = 0; i < file.entries_.size(); ++i) {
        for (const Object& o : file.entries_[i].objects) {
            // Written as a subtraction because offset plus size could overflow; the middle test
            // keeps the subtraction from wrapping. In a 100-byte bundle, offset 90 with size 20
            // fails, since 20 > 10.
            if (o.offset < tableEnd || o.offset > size || o.size > size - o.offset)
                Cursor::Fail("the payload of '" + file.entries_[i].path + "' lies outside the bundle data");
        }
        file.byPath_.emplace(UnicodeText::ToLower(file.entries_[i].path), i); // the first of equal paths wins
    }
    file.base_ = dataOffset;
    // Copies of the BundleFile share this one buffer instead of duplicating it.
    file.bytes_ = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    return file;
}

const BundleFile::Entry* BundleFile::Find(std::string_view path) const {
    auto it = byPath_.find(UnicodeText::ToLower(path));
    return it == byPath_.end() ? nullptr : &entries_[it->second];
}

std::span<const uint8_t> BundleFile::Payload(const Object& object) const {
    // Offsets count from the start of the bundle, so base_ is added: with base 16, offset 200 is
    // byte 216 of the file. The span is a view and lasts only while some copy of this BundleFile
    // holds the buffer.
    return std::span<const uint8_t>(bytes_->data() + base_ + object.offset, object.size);
}

} // namespace engine
