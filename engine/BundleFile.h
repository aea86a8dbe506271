// The engine's bundle file format, and the reader that checks and indexes one bundle image.
//
// A bundle file may start with padding that is never read; the bundle data begin at a byte offset
// the caller knows. All integers are little-endian.
//
//   offset  size  field
//   0       4     magic "TVKB"
//   4       2     format version (kBundleVersion)
//   6       2     reserved, 0
//   8       4     CRC-32 (zlib's) of the bundle data from byte 12 to the end
//   12      8     size of the bundle data in bytes, this header included
//   20      4+n   internal bundle name: byte length, then UTF-8 bytes
//   ...     4     number of asset entries
//   per entry:
//           4+n   asset path (UTF-8; looked up without regard to case, over Unicode)
//           4     number of objects, at least 1: the main object, then its sub-objects
//           per object:
//             1   kind (AssetKind)
//             4+n object name
//             8   payload offset from the start of the bundle data
//             8   payload size
//   the payloads, after the table
//
// Payload of each kind:
//   Text       the text asset's bytes, as they are
//   AudioClip  JSON {"length": seconds}
//   Template   an object tree in the engine's JSON form (engine/ObjectJson.h)
//   Scene      JSON {"roots": [object trees in the engine's JSON form]}
//   Texture    opaque image bytes
//   Manifest   JSON {"bundles": [{"name": text, "hash": 32 hex digits, "dependencies": [names]}]}
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

inline constexpr char kBundleMagic[4] = {'T', 'V', 'K', 'B'};
inline constexpr uint16_t kBundleVersion = 1;
inline constexpr size_t kBundleHeaderSize = 20; // up to the name
// The asset name under which a manifest bundle holds its manifest.
inline constexpr const char* kManifestAssetName = "AssetBundleManifest";

enum class AssetKind : uint8_t {
    Text = 1,
    AudioClip = 2,
    Template = 3,
    Scene = 4,
    Texture = 5,
    Manifest = 6
};

// Names a kind for messages ("text", "audio clip", ...); "unknown" for any other value.
const char* AssetKindName(AssetKind kind);

// A bundle image that cannot be used; the text says what is wrong with it.
class BundleFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class BundleFile {
public:
    struct Object {
        AssetKind kind;
        std::string name;
        uint64_t offset;
        uint64_t size;
    };
    struct Entry {
        std::string path;
        std::vector<Object> objects;
    };

    // Checks and indexes the bundle data that start at `dataOffset` in `bytes`. A nonzero
    // `expectedCrc` must equal the stored checksum. Throws BundleFormatError.
    static BundleFile Parse(std::vector<uint8_t> bytes, uint64_t dataOffset = 0, uint32_t expectedCrc = 0);

    const std::string& Name() const { return name_; }
    uint32_t Crc() const { return crc_; }
    const std::vector<Entry>& Entries() const { return entries_; }
    // The entry stored under `path` (case ignored, over Unicode: UnicodeText), or null.
    const Entry* Find(std::string_view path) const;
    std::span<const uint8_t> Payload(const Object& object) const;

    // CRC-32 of `data` as the header stores it.
    static uint32_t Checksum(std::span<const uint8_t> data);

private:
    BundleFile() = default;
    std::shared_ptr<const std::vector<uint8_t>> bytes_;
    uint64_t base_ = 0;
    std::string name_;
    uint32_t crc_ = 0;
    std::vector<Entry> entries_;
    std::unordered_map<std::string, size_t> byPath_;
};

} // namespace engine
