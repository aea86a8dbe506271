// Feeds arbitrary package bodies to the codec. Any body must either decode or give a
// DecodeError; what decodes must encode again, as the stock serializer writes it once the fields
// set at their type's zero are cleared, and its encoding must read back to the same bytes. The codec's own
// checks are meant to catch every fault before the stock parser sees the body, so a refusal by the stock
// parser counts as a finding too.

#include "net/protocol/EncodeScan.h"
#include "net/protocol/MessageCodec.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using Tolvik::Network::DecodeError;
    using Tolvik::Network::MessageCodec;

    Velmora::Message::NetMessage message;
    try {
        message = MessageCodec::Decode(std::span<const std::uint8_t>(data, size));
    } catch (const DecodeError& e) {
        if (std::strstr(e.what(), "Protocol Buffers parser refused") != nullptr) {
            __builtin_trap();
        }
        return 0;
    }
    const auto once = MessageCodec::Encode(message);
    // A body holding fields at their type's zero decodes to a message that holds them set, which
    // the codec writes with its generated writer: that must be what the stock serializer writes
    // for a copy with those fields cleared.
    Velmora::Message::NetMessage cleared = message;
    Tolvik::Network::detail::ClearSetDefaults(cleared);
    const std::string reference = cleared.SerializeAsString();
    if (once.size() != reference.size() ||
        (!once.empty() && std::memcmp(once.data(), reference.data(), once.size()) != 0)) {
        __builtin_trap();
    }
    const auto again = MessageCodec::Encode(MessageCodec::Decode(once));
    if (once != again) {
        __builtin_trap();
    }
    return 0;
}
