#pragma once

// Puts protocol messages on the wire and takes them off it.
//
// The generated classes know the standard encoding; this codec adds what the protocol asks on
// top of it and what stock generated code does differently:
// - Decode refuses a body that is not a valid encoding (a field cut short, a length past the
//   end, nesting deeper than 100 levels), a declared field in a wire form that cannot hold its
//   type, and an enumeration number that the field's enumeration does not list (the placeholder
//   0 of CHAT_CHANNEL and GUILD_ADMIN_COMMAND included). The stock parser keeps the last two as
//   unknown fields instead. Fields whose numbers a message does not declare are kept.
// - Encode writes declared fields in ascending number, then the kept unknown fields in the order
//   they arrived. A singular field that holds its type's zero ("", 0, false, enumeration 0) is
//   not written even when it was set; a set sub-message and a set byte string are written even
//   when empty. An enumeration field holding a number its enumeration does not list fails, and
//   so does a number the message declares held among its unknown fields (only a message built
//   through reflection can hold one). The message passed in is never changed.
// Both throw (DecodeError, EncodeError) with a text that names the type, the field and, when
// decoding, the byte offset of the fault.

#include "net/protocol/Protocol.h"
#include "net/protocol/ProtocolError.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace Tolvik::Network {

class MessageCodec {
public:
    // Nesting below the outermost message that Decode accepts and Encode writes; the same limit
    // the standard parser applies by default, so every peer reads what this side writes.
    static constexpr int kMaxDepth = 100;

    // Decodes one package body. Zero bytes give a NetMessage with neither part.
    static Velmora::Message::NetMessage Decode(std::span<const std::uint8_t> body);

    // Decodes `body` as the type of `into`, which must be a message of the protocol; `into` is
    // cleared first. On failure `into` is left cleared.
    static void Decode(std::span<const std::uint8_t> body, google::protobuf::Message& into);

    // Encodes a message of the protocol (an envelope or any record).
    static std::vector<std::uint8_t> Encode(const google::protobuf::Message& message);
    static std::vector<std::uint8_t> Encode(const Velmora::Message::NetMessage& message);

    // Appends the encoding to `out`, growing it once. Nothing is appended when encoding fails.
    static void Encode(const google::protobuf::Message& message, std::vector<std::uint8_t>& out);
    // The same for the envelope, whose type needs no look-up.
    static void Encode(const Velmora::Message::NetMessage& message, std::vector<std::uint8_t>& out);
};

} // namespace Tolvik::Network
