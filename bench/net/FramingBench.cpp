// Cutting a received stream into packages: PackageHandler (one reassembly buffer, compacted once
// per receive, messages queued at the hub) against a plain framer that appends to a vector,
// erases each package off its front and keeps the messages in a deque. Both decode with the
// codec. The stream is 64 KB of small login replies, handed over in receives of 4 KB, so most
// receives end inside a package. Prints the ratio of bytes per second.

#include <benchmark/benchmark.h>

#include "bench/common/MedianRatio.h"

#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "net/MessageDistributer.h"
#include "net/PackageHandler.h"
#include "net/protocol/MessageCodec.h"

namespace {

using Tolvik::Network::MessageCodec;
using Velmora::Message::NetMessage;
using Handler = Tolvik::Network::PackageHandler<int>;
using Hub = Tolvik::Network::MessageDistributer<int>;

constexpr size_t kReceive = 4096;

std::vector<std::uint8_t> MakeStream() {
    std::vector<std::uint8_t> stream;
    for (int i = 0; stream.size() < 65536 - 256; ++i) {
        NetMessage m;
        m.mutable_response()->mutable_userlogin()->set_errormsg("reply number " + std::to_string(i));
        auto package = Handler::PackMessage(m);
        stream.insert(stream.end(), package.begin(), package.end());
    }
    return stream;
}

const std::vector<std::uint8_t>& Stream() {
    static const std::vector<std::uint8_t> stream = MakeStream();
    return stream;
}

// The baseline framer.
class PlainFramer {
public:
    void Receive(const std::uint8_t* data, size_t count) {
        buffer_.insert(buffer_.end(), data, data + count);
        while (buffer_.size() > 4) {
            const std::int32_t n = static_cast<std::int32_t>(buffer_[0] | buffer_[1] << 8 | buffer_[2] << 16 |
                                                             static_cast<std::uint32_t>(buffer_[3]) << 24);
            if (buffer_.size() < 4 + static_cast<size_t>(n)) break;
            queue.push_back(MessageCodec::Decode(
                std::span<const std::uint8_t>(buffer_.data() + 4, static_cast<size_t>(n))));
            buffer_.erase(buffer_.begin(), buffer_.begin() + 4 + n);
        }
    }
    std::deque<NetMessage> queue;

private:
    std::vector<std::uint8_t> buffer_;
};

void BM_PlainVectorFramer(benchmark::State& state) {
    const auto& stream = Stream();
    for (auto _ : state) {
        PlainFramer framer;
        for (size_t at = 0; at < stream.size(); at += kReceive)
            framer.Receive(stream.data() + at, std::min(kReceive, stream.size() - at));
        benchmark::DoNotOptimize(framer.queue.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}

void BM_PackageHandler(benchmark::State& state) {
    const auto& stream = Stream();
    Hub& hub = *Hub::Instance();
    for (auto _ : state) {
        Handler handler(0);
        for (size_t at = 0; at < stream.size(); at += kReceive)
            handler.ReceiveData(stream, static_cast<int>(at),
                                static_cast<int>(std::min(kReceive, stream.size() - at)));
        benchmark::DoNotOptimize(hub.QueueCount());
        hub.Clear();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}

BENCHMARK(BM_PlainVectorFramer)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PackageHandler)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    auto medians = benchcommon::RunWithMedians(argc, argv, "bytes_per_second");
    double plain = benchcommon::Find(medians, "BM_PlainVectorFramer");
    double framing = benchcommon::Find(medians, "BM_PackageHandler");
    if (plain > 0 && framing > 0)
        std::printf("PackageHandler / plain vector framer: %.1f / %.1f MB/s = ratio %.2f\n", framing / 1e6,
                    plain / 1e6, framing / plain);
    return 0;
}
