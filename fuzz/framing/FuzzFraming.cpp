// Feeds an arbitrary byte stream to the package framing, cut into receives of the sizes the
// first input bytes choose. The framing must never read or write outside its buffer, must keep
// at most one unfinished package between receives, and may fail only with its own overflow, a
// bad range or a DecodeError. When the stream goes through without a failure both cut into the
// chosen receives and one byte at a time, both ways must queue the same number of messages and
// keep the same unfinished rest.

#include "net/PackageHandler.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "net/MessageDistributer.h"
#include "net/protocol/ProtocolError.h"

namespace {

using Handler = Tolvik::Network::PackageHandler<int>;
using Hub = Tolvik::Network::MessageDistributer<int>;

struct Outcome {
    bool failed = false;
    size_t queued = 0;
    int rest = 0;
};

// Receive sizes cycle through `sizes` (each 1-256, or a large one for a zero byte).
Outcome Feed(std::span<const std::uint8_t> stream, std::span<const std::uint8_t> sizes) {
    Hub::Instance()->Clear();
    Handler handler(0);
    Outcome out;
    size_t at = 0;
    size_t turn = 0;
    while (at < stream.size()) {
        size_t size = 1;
        if (!sizes.empty()) {
            const std::uint8_t pick = sizes[turn++ % sizes.size()];
            size = pick == 0 ? 65536 : pick;
        }
        if (size > stream.size() - at) size = stream.size() - at;
        try {
            handler.ReceiveData(stream, static_cast<int>(at), static_cast<int>(size));
        } catch (const Tolvik::Network::DecodeError&) {
            out.failed = true;
            break;
        } catch (const std::runtime_error&) { // the overflow
            out.failed = true;
            break;
        }
        if (handler.BufferedCount() < 0 || handler.BufferedCount() > Handler::kBufferSize) __builtin_trap();
        at += size;
    }
    out.queued = Hub::Instance()->QueueCount();
    out.rest = handler.BufferedCount();
    Hub::Instance()->Clear();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const size_t sizeCount = data[0] % 8;
    if (size < 1 + sizeCount) return 0;
    const std::span<const std::uint8_t> sizes(data + 1, sizeCount);
    const std::span<const std::uint8_t> stream(data + 1 + sizeCount, size - 1 - sizeCount);

    const Outcome chunked = Feed(stream, sizes);
    const Outcome bytewise = Feed(stream, {});
    if (!chunked.failed && !bytewise.failed &&
        (chunked.queued != bytewise.queued || chunked.rest != bytewise.rest))
        __builtin_trap();
    return 0;
}
