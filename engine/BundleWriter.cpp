#include "engine/BundleWriter.h"
#include "engine/UnicodeText.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace engine {

namespace {

class Out {
public:
    explicit Out(std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    void U8(uint8_t v) { bytes_.push_back(v); }
    void U16(uint16_t v) { Fixed(v, 2); }
    void U32(uint32_t v) { Fixed(v, 4); }
    void U64(uint64_t v) { Fixed(v, 8); }
    void Text(const std::string& s) {
        if (s.size() > UINT32_MAX) throw std::invalid_argument("text too long for a bundle table");
        U32(static_cast<uint32_t>(s.size()));
        bytes_.insert(bytes_.end(), s.begin(), s.end());
    }
    void Fixed(uint64_t v, int n) {
        for (int i = 0; i < n; ++i)
            bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void PatchU32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes_[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    void PatchU64(size_t at, uint64_t v) {
        for (int i = 0; i < 8; ++i)
            bytes_[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }

private:
    std::vector<uint8_t>& bytes_;
};

} // namespace

void BundleWriter::AddAsset(std::string path, std::vector<Object> objects) {
    if (objects.empty()) throw std::invalid_argument("asset '" + path + "' has no objects");
    std::string key = UnicodeText::ToLower(path);
    for (const Entry& e : entries_)
        if (UnicodeText::ToLower(e.path) == key)
            throw std::invalid_argument("asset '" + path + "' is already in bundle '" + name_ + "'");
    entries_.push_back({std::move(path), std::move(objects)});
}

std::vector<uint8_t> BundleWriter::ManifestPayload(const std::vector<ManifestEntry>& bundles) {
    nlohmann::json list = nlohmann::json::array();
    for (const ManifestEntry& b : bundles)
        list.push_back({{"name", b.name}, {"hash", b.hash.ToString()}, {"dependencies", b.dependencies}});
    return Bytes(nlohmann::json{{"bundles", std::move(list)}}.dump());
}

void BundleWriter::AddManifest(const std::vector<ManifestEntry>& bundles) {
    AddAsset(kManifestAssetName, {{AssetKind::Manifest, kManifestAssetName, ManifestPayload(bundles)}});
}

std::vector<uint8_t> BundleWriter::Write(uint64_t padding) const {
    std::vector<uint8_t> bytes;
    // Padding is filler that no reader looks at; a fixed pattern keeps builds reproducible.
    bytes.reserve(padding + 256);
    for (uint64_t i = 0; i < padding; ++i)
        bytes.push_back(static_cast<uint8_t>((i * 131 + 7) & 0xFF));
    const size_t base = bytes.size();
    Out out(bytes);
    bytes.insert(bytes.end(), kBundleMagic, kBundleMagic + 4);
    out.U16(kBundleVersion);
    out.U16(0);
    out.U32(0); // checksum, patched below
    out.U64(0); // size, patched below
    out.Text(name_);
    out.U32(static_cast<uint32_t>(entries_.size()));
    std::vector<size_t> offsetSlots;
    for (const Entry& e : entries_) {
        out.Text(e.path);
        out.U32(static_cast<uint32_t>(e.objects.size()));
        for (const Object& o : e.objects) {
            out.U8(static_cast<uint8_t>(o.kind));
            out.Text(o.name);
            offsetSlots.push_back(bytes.size());
            out.U64(0);
            out.U64(o.payload.size());
        }
    }
    size_t slot = 0;
    for (const Entry& e : entries_) {
        for (const Object& o : e.objects) {
            out.PatchU64(offsetSlots[slot++], bytes.size() - base);
            bytes.insert(bytes.end(), o.payload.begin(), o.payload.end());
        }
    }
    out.PatchU64(base + 12, bytes.size() - base);
    out.PatchU32(base + 8, BundleFile::Checksum(
                               std::span<const uint8_t>(bytes.data() + base + 12, bytes.size() - base - 12)));
    return bytes;
}

} // namespace engine
