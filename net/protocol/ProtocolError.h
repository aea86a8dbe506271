#pragma once

#include <stdexcept>
#include <string>

namespace Tolvik::Network {

// A body that cannot be decoded, or a message that cannot be encoded, as the protocol's wire
// form says. The text names the message type, the field and, for decoding, the byte offset.
class ProtocolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class DecodeError : public ProtocolError {
public:
    using ProtocolError::ProtocolError;
};

class EncodeError : public ProtocolError {
public:
    using ProtocolError::ProtocolError;
};

} // namespace Tolvik::Network
