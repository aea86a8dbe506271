// Frames envelopes on the game-server stream. A package is a 4-byte body length (signed,
// little-endian, the header not counted) followed by the body, the encoding of one NetMessage.
//
//   std::vector<std::uint8_t> package = PackageHandler<>::PackMessage(envelope);   // sending
//   handler.ReceiveData(bytes, 0, received);   // each receive; whole packages go to the hub
//
// ReceiveData appends one receive to a 65,536-byte reassembly buffer, cuts every complete
// package off its front, decodes it and queues it with the sender at MessageDistributer<T>, in
// stream order, then moves the unfinished rest to the front. A package is cut off only when more
// than its 4 header bytes lie in the buffer, so a header announcing an empty body waits for the
// next byte. The largest body that can arrive is 65,532 bytes; a longer one fills the buffer and
// ends in "PackageHandler write buffer overflow". A body that does not decode (a negative or
// wrapping length included) throws out of ReceiveData; what was cut off before it in the same call
// is queued already. Main thread only.
#pragma once

#include "net/MessageDistributer.h"
#include "net/protocol/Protocol.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

namespace Tolvik::Network {

namespace detail {
inline constexpr char kWriteBufferOverflow[] = "PackageHandler write buffer overflow";

std::vector<std::uint8_t> PackMessage(const Velmora::Message::NetMessage& message);
Velmora::Message::NetMessage UnpackMessage(std::span<const std::uint8_t> packet, int offset, int length);
// Appends data[offset, offset + count) to buffer[0, buffered); throws on a bad range or overflow.
void AppendReceived(std::uint8_t* buffer, int& buffered, std::span<const std::uint8_t> data, int offset,
                    int count);
// Reads the body length at `at`.
std::int32_t ReadBodyLength(const std::uint8_t* at);
} // namespace detail

template <class T = ObjectRef>
class PackageHandler {
public:
    static constexpr int kHeaderLength = 4;
    static constexpr int kBufferSize = 65536;

    explicit PackageHandler(T sender) : stream(new std::uint8_t[kBufferSize]), sender(std::move(sender)) {}
    PackageHandler(const PackageHandler&) = delete;
    PackageHandler& operator=(const PackageHandler&) = delete;

    void ReceiveData(std::span<const std::uint8_t> data, int offset, int count) {
        detail::AppendReceived(stream.get(), buffered, data, offset, count);
        ParsePackage();
    }

    // Drops whatever is buffered: the next byte received starts a new package.
    void Reset() {
        buffered = 0;
        readOffset = 0;
    }

    // Bytes held between calls (an unfinished package).
    int BufferedCount() const { return buffered; }
    // Bytes the next ReceiveData can take. 0 between calls means the buffer is full with one
    // package that can never complete (its body is longer than 65,532 bytes).
    int FreeSpace() const { return kBufferSize - buffered; }

    static std::vector<std::uint8_t> PackMessage(const Velmora::Message::NetMessage& message) {
        return detail::PackMessage(message);
    }

    static Velmora::Message::NetMessage UnpackMessage(std::span<const std::uint8_t> packet, int offset,
                                                      int length) {
        return detail::UnpackMessage(packet, offset, length);
    }

private:
    bool ParsePackage() {
        const std::span<const std::uint8_t> whole(stream.get(), kBufferSize);
        while (buffered > readOffset + kHeaderLength) {
            const std::int32_t bodyLength = detail::ReadBodyLength(stream.get() + readOffset);
            // The end of the package as a 32-bit sum: a negative length, or one that wraps past
            // the largest value, counts as complete and is refused by the decoder.
            const auto end =
                static_cast<std::int32_t>(static_cast<std::uint32_t>(readOffset + kHeaderLength) +
                                          static_cast<std::uint32_t>(bodyLength));
            if (buffered < end) break;
            Velmora::Message::NetMessage message =
                UnpackMessage(whole, readOffset + kHeaderLength, bodyLength);
            MessageDistributer<T>::Instance()->ReceiveMessage(sender, std::move(message));
            readOffset += kHeaderLength + bodyLength;
        }
        if (readOffset > 0) {
            const int rest = buffered - readOffset;
            if (rest > 0) std::memmove(stream.get(), stream.get() + readOffset, static_cast<size_t>(rest));
            buffered = rest;
            readOffset = 0;
        }
        return true;
    }

    std::unique_ptr<std::uint8_t[]> stream;
    int buffered = 0; // write position: bytes [0, buffered) are valid
    int readOffset = 0;
    T sender;
};

} // namespace Tolvik::Network
