// A 128-bit hash (the bundle manifest's content hash of each bundle), written as 32 lowercase hex
// digits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

struct Hash128 {
    uint64_t high = 0;
    uint64_t low = 0;

    bool IsValid() const { return high != 0 || low != 0; }
    // 32 lowercase hex digits, most significant first.
    std::string ToString() const;
    // Reads 32 hex digits (either case); nothing for any other text.
    static std::optional<Hash128> Parse(std::string_view text);
    // The hash of 16 bytes, most significant first (an MD5 digest, for example).
    static Hash128 FromBytes(const uint8_t bytes[16]);

    friend bool operator==(const Hash128&, const Hash128&) = default;
};

} // namespace engine
