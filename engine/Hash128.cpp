#include "engine/Hash128.h"

namespace engine {

std::string Hash128::ToString() const {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(32, '0');
    for (int i = 0; i < 16; ++i) {
        out[15 - i] = kDigits[(high >> (4 * i)) & 0xF];
        out[31 - i] = kDigits[(low >> (4 * i)) & 0xF];
    }
    return out;
}

std::optional<Hash128> Hash128::Parse(std::string_view text) {
    if (text.size() != 32) return std::nullopt;
    Hash128 h;
    for (size_t i = 0; i < 32; ++i) {
        char c = text[i];
        uint64_t v;
        if (c >= '0' && c <= '9')
            v = static_cast<uint64_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            v = static_cast<uint64_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            v = static_cast<uint64_t>(c - 'A' + 10);
        else
            return std::nullopt;
        uint64_t& part = i < 16 ? h.high : h.low;
        part = (part << 4) | v;
    }
    return h;
}

Hash128 Hash128::FromBytes(const uint8_t bytes[16]) {
    Hash128 h;
    for (int i = 0; i < 8; ++i) {
        h.high = (h.high << 8) | bytes[i];
        h.low = (h.low << 8) | bytes[8 + i];
    }
    return h;
}

} // namespace engine
