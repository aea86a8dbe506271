#include "net/PackageHandler.h"

#include "net/protocol/MessageCodec.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace Tolvik::Network::detail {

std::vector<std::uint8_t> PackMessage(const Velmora::Message::NetMessage& message) {
    const std::vector<std::uint8_t> body = MessageCodec::Encode(message);
    const auto length = static_cast<std::uint32_t>(static_cast<std::uint64_t>(body.size()));
    std::vector<std::uint8_t> package(body.size() + 4);
    package[0] = static_cast<std::uint8_t>(length);
    package[1] = static_cast<std::uint8_t>(length >> 8);
    package[2] = static_cast<std::uint8_t>(length >> 16);
    package[3] = static_cast<std::uint8_t>(length >> 24);
    if (!body.empty()) std::memcpy(package.data() + 4, body.data(), body.size());
    return package;
}

Velmora::Message::NetMessage UnpackMessage(std::span<const std::uint8_t> packet, int offset, int length) {
    if (offset < 0 || length < 0 ||
        static_cast<std::int64_t>(offset) + length > static_cast<std::int64_t>(packet.size()))
        throw DecodeError("NetMessage: body range [" + std::to_string(offset) + ", +" +
                          std::to_string(length) + ") does not fit a buffer of " +
                          std::to_string(packet.size()) + " bytes");
    return MessageCodec::Decode(packet.subspan(static_cast<size_t>(offset), static_cast<size_t>(length)));
}

void AppendReceived(std::uint8_t* buffer, int& buffered, std::span<const std::uint8_t> data, int offset,
                    int count) {
    if (offset < 0 || count < 0 ||
        static_cast<std::int64_t>(offset) + count > static_cast<std::int64_t>(data.size()))
        throw std::out_of_range("PackageHandler.ReceiveData: range [" + std::to_string(offset) + ", +" +
                                std::to_string(count) + ") outside " + std::to_string(data.size()) +
                                " bytes");
    if (static_cast<std::int64_t>(buffered) + count > 65536) throw std::runtime_error(kWriteBufferOverflow);
    if (count > 0) std::memcpy(buffer + buffered, data.data() + offset, static_cast<size_t>(count));
    buffered += count;
}

std::int32_t ReadBodyLength(const std::uint8_t* at) {
    const std::uint32_t raw = static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
                              static_cast<std::uint32_t>(at[2]) << 16 |
                              static_cast<std::uint32_t>(at[3]) << 24;
    return static_cast<std::int32_t>(raw);
}

} // namespace Tolvik::Network::detail
