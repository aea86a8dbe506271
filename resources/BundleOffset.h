// Bundle padding: when bundle files are padded, the bundle data of each one start at this offset,
// computed from the byte length of the bundle's name (UTF-8, as the manifest writes it). The
// content packer pads by this function and the bundle loader opens at it; the padding bytes are
// never read. The manifest bundle is never padded.
#pragma once

#include <cstdint>
#include <string_view>

namespace Tolvik {

class BundleOffset {
public:
    static constexpr uint64_t ForNameLength(uint64_t nameBytes) { return 64 + (nameBytes * 13 + 5) % 61; }
    static constexpr uint64_t ForName(std::string_view bundleName) {
        return ForNameLength(bundleName.size());
    }
};

} // namespace Tolvik
