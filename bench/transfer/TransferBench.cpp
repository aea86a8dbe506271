// Costs of downloads and zip archives, each against a baseline in this binary; the ratios are
// printed at the end.
//
// - Downloads: 200 MB from a loopback HTTP server on 127.0.0.1 into a file, through
//   EngineWebRequestHandler (BM_EngineHandlerDownload, frames driven as fast as the network
//   allows) and through HttpWebRequestHandler (BM_PoolHandlerDownload), against a plain libcurl
//   easy transfer writing to a file (BM_CurlEasyDownload). Goals: engine handler at most 1.1 times
//   the time of curl, thread-pool handler at most 2.5 times (it pauses 10 ms after each read of up
//   to 1 MiB, which alone costs about 1.9 s for 200 MB).
// - Zip: a tree of 8 files of 30 MB packed at level 6 by ZipHelper::Zip (BM_ZipHelper) against
//   Info-ZIP's `zip -r -6` (BM_InfoZip). Each run is a child process started the same way, whose
//   peak resident memory (VmHWM) is read when it stops at its exit under ptrace; the ZipHelper
//   child is this program started again with "--zip-child". A child of this program that zips an
//   empty list (BM_ZipHelperIdle) shows what the program itself holds before it zips.
//
// TOLVIK_BENCH_DOWNLOAD_MB and TOLVIK_BENCH_ZIP_MB change the sizes (200 and 30 by default).
#include "bench/common/MedianRatio.h"
#include "engine/Engine.h"
#include "engine/WebRequest.h"
#include "transfer/DownloadAsyncOperation.h"
#include "transfer/EngineWebRequestHandler.h"
#include "transfer/HttpWebRequestHandler.h"
#include "transfer/ZipHelper.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <curl/curl.h>
#include <filesystem>
#include <fstream>
#include <httplib.h>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

size_t SizeFromEnv(const char* name, size_t fallbackMb) {
    const char* text = std::getenv(name);
    return (text && std::atol(text) > 0 ? static_cast<size_t>(std::atol(text)) : fallbackMb) * 1000 * 1000;
}

// Bytes that deflate about as well as text: words of a small vocabulary picked by a fixed LCG.
std::string TextLike(size_t size, uint32_t seed) {
    static const char* kWords[] = {"bundle ", "asset ", "scene ", "lua ", "frame ", "texture ", "update ",
                                   "12 ",     "4096 ",  "\n",     "hot ", "zip ",   "entry ",   "shader "};
    std::string out;
    out.reserve(size + 16);
    uint32_t x = seed;
    while (out.size() < size) {
        x = x * 1664525u + 1013904223u;
        out += kWords[(x >> 16) % (sizeof kWords / sizeof *kWords)];
    }
    out.resize(size);
    return out;
}

fs::path Scratch() {
    static const fs::path root = [] {
        fs::path p = fs::temp_directory_path() / ("tolvik-bench-transfer-" + std::to_string(::getpid()));
        fs::remove_all(p);
        fs::create_directories(p);
        return p;
    }();
    return root;
}

// Each benchmark: one run of the whole transfer or zip per repetition, three repetitions.
void ThreeRuns(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);
}

void SetSeconds(benchmark::State& state, std::chrono::steady_clock::duration total) {
    state.counters["seconds"] =
        std::chrono::duration<double>(total).count() / static_cast<double>(state.iterations());
}

// ---- downloads ----

// Serves one body of the given size from memory at /file, with a Content-Length.
class Server {
public:
    explicit Server(size_t size) : body_(TextLike(size, 7)) {
        server_.Get("/file", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(body_.size(), "application/octet-stream",
                                     [this](size_t offset, size_t length, httplib::DataSink& sink) {
                                         sink.write(body_.data() + offset, std::min<size_t>(length, 1 << 20));
                                         return true;
                                     });
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::yield();
    }
    ~Server() {
        server_.stop();
        thread_.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/file"; }
    size_t Size() const { return body_.size(); }

private:
    std::string body_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

Server& TheServer() {
    static Server server(SizeFromEnv("TOLVIK_BENCH_DOWNLOAD_MB", 200));
    return server;
}

std::string DownloadTarget() { return (Scratch() / "download.bin").string(); }

void CheckDownloaded(benchmark::State& state) {
    std::error_code ec;
    if (fs::file_size(DownloadTarget(), ec) != TheServer().Size())
        state.SkipWithError("the file is incomplete");
    fs::remove(DownloadTarget(), ec);
}

size_t WriteToFile(char* data, size_t size, size_t count, void* file) {
    return std::fwrite(data, size, count, static_cast<std::FILE*>(file));
}

void BM_CurlEasyDownload(benchmark::State& state) {
    Server& server = TheServer();
    std::chrono::steady_clock::duration total{};
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        std::FILE* file = std::fopen(DownloadTarget().c_str(), "wb");
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, server.Url().c_str());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteToFile);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, file);
        CURLcode code = curl_easy_perform(easy);
        curl_easy_cleanup(easy);
        std::fclose(file);
        total += std::chrono::steady_clock::now() - start;
        if (code != CURLE_OK) state.SkipWithError(curl_easy_strerror(code));
        CheckDownloaded(state);
    }
    SetSeconds(state, total);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * server.Size()));
}
BENCHMARK(BM_CurlEasyDownload)->Apply(ThreeRuns);

template <class Handler>
void Download(benchmark::State& state) {
    Server& server = TheServer();
    engine::Engine::Config config;
    config.persistentDataPath = Scratch().string();
    engine::Engine eng(config);
    std::chrono::steady_clock::duration total{};
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto info = std::make_shared<Tolvik::DownloadInfo>("download.bin", server.Url(), DownloadTarget(),
                                                           static_cast<int64_t>(server.Size()));
        auto op = Tolvik::DownloadAsyncOperation::Start<Handler>({info}, 1);
        while (!op->isDone()) {
            if (auto* pool = dynamic_cast<Tolvik::HttpWebRequestHandler*>(op->downloadHandles()->at(0).get());
                pool && pool->task().valid()) {
                // The task runs by itself: wait for it, then poll.
                pool->task().wait();
                continue;
            }
            engine::WebRequest::WaitForNetwork(10);
            eng.RunFrame(0.016f);
        }
        total += std::chrono::steady_clock::now() - start;
        CheckDownloaded(state);
    }
    SetSeconds(state, total);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * server.Size()));
}

void BM_EngineHandlerDownload(benchmark::State& state) { Download<Tolvik::EngineWebRequestHandler>(state); }
BENCHMARK(BM_EngineHandlerDownload)->Apply(ThreeRuns);

void BM_PoolHandlerDownload(benchmark::State& state) { Download<Tolvik::HttpWebRequestHandler>(state); }
BENCHMARK(BM_PoolHandlerDownload)->Apply(ThreeRuns);

// ---- zip ----

// <scratch>/tree/Data with 8 files of 30 MB.
fs::path ZipTree() {
    static const fs::path root = [] {
        fs::path tree = Scratch() / "tree";
        const size_t size = SizeFromEnv("TOLVIK_BENCH_ZIP_MB", 30);
        for (int i = 0; i < 8; ++i) {
            fs::create_directories(tree / "Data");
            std::ofstream out(tree / "Data" / ("part" + std::to_string(i) + ".bin"), std::ios::binary);
            std::string bytes = TextLike(size, 100u + static_cast<uint32_t>(i));
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        return tree;
    }();
    return root;
}

std::map<std::string, std::vector<long>>& PeakKb() {
    static std::map<std::string, std::vector<long>> peaks;
    return peaks;
}

// The peak resident memory of process `pid` in KiB (VmHWM), or 0.
long PeakOf(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// Runs `args` in `folder` as a traced child process and answers its peak resident memory in KiB,
// read when it is stopped at its exit. The peak of its own address space is read because the
// resource usage that wait4 reports starts from the high-water mark of the process that started it.
long RunChild(const std::vector<std::string>& args, const fs::path& folder) {
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("cannot fork");
    if (pid == 0) {
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    long peak = 0;
    int status = 0;
    bool first = true;
    while (::waitpid(pid, &status, 0) == pid) {
        if (WIFEXITED(status) || WIFSIGNALED(status)) break;
        int signal = 0;
        if (first) {
            // Stopped after the exec: ask to be stopped again at the exit.
            first = false;
            ::ptrace(PTRACE_SETOPTIONS, pid, nullptr,
                     reinterpret_cast<void*>(PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL));
        } else if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            peak = PeakOf(pid);
        } else {
            signal = WSTOPSIG(status);
        }
        ::ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(signal)));
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(args[0] + " failed");
    if (peak == 0) throw std::runtime_error("no peak memory read for " + args[0]);
    return peak;
}

void Zip(benchmark::State& state, const char* name, const std::vector<std::string>& args, bool checkArchive) {
    const fs::path tree = ZipTree();
    const fs::path archive = Scratch() / "out.zip";
    std::chrono::steady_clock::duration total{};
    for (auto _ : state) {
        std::error_code ec;
        fs::remove(archive, ec);
        auto start = std::chrono::steady_clock::now();
        try {
            PeakKb()[name].push_back(RunChild(args, tree));
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
        total += std::chrono::steady_clock::now() - start;
        if (checkArchive && fs::file_size(archive, ec) < 1000) state.SkipWithError("no archive");
    }
    SetSeconds(state, total);
    state.counters["peak_MB"] = static_cast<double>(PeakKb()[name].back()) / 1024.0;
}

std::string Self() { return fs::read_symlink("/proc/self/exe").string(); }

void BM_InfoZip(benchmark::State& state) {
    Zip(state, "infozip", {"zip", "-q", "-r", "-6", (Scratch() / "out.zip").string(), "Data"}, true);
}
BENCHMARK(BM_InfoZip)->Apply(ThreeRuns);

void BM_ZipHelper(benchmark::State& state) {
    Zip(state, "ziphelper", {Self(), "--zip-child", (Scratch() / "out.zip").string(), "Data"}, true);
}
BENCHMARK(BM_ZipHelper)->Apply(ThreeRuns);

void BM_ZipHelperIdle(benchmark::State& state) {
    Zip(state, "idle", {Self(), "--zip-child", (Scratch() / "idle.zip").string()}, false);
}
BENCHMARK(BM_ZipHelperIdle)->Apply(ThreeRuns);

// The child: zips the items after the archive path into it at level 6.
int ZipChild(int argc, char** argv) {
    if (argc < 3) return 2;
    std::vector<std::string> items(argv + 3, argv + argc);
    return Tolvik::ZipHelper::Zip(&items, argv[2], "", nullptr, 6) ? 0 : 1;
}

long MedianOf(std::vector<long> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--zip-child") return ZipChild(argc, argv);
    engine::InitCurlOnce();
    auto medians = benchcommon::RunWithMedians(argc, argv, "seconds");
    double curl = benchcommon::Find(medians, "BM_CurlEasyDownload");
    double engineHandler = benchcommon::Find(medians, "BM_EngineHandlerDownload");
    double poolHandler = benchcommon::Find(medians, "BM_PoolHandlerDownload");
    if (curl > 0 && engineHandler > 0)
        std::printf("EngineWebRequestHandler / curl easy: %.3f / %.3f s = ratio %.2f (goal <= 1.1)\n",
                    engineHandler, curl, engineHandler / curl);
    if (curl > 0 && poolHandler > 0)
        std::printf("HttpWebRequestHandler / curl easy: %.3f / %.3f s = ratio %.2f (goal <= 2.5)\n",
                    poolHandler, curl, poolHandler / curl);
    double infoZip = benchcommon::Find(medians, "BM_InfoZip");
    double zipHelper = benchcommon::Find(medians, "BM_ZipHelper/");
    long infoPeak = MedianOf(PeakKb()["infozip"]);
    long helperPeak = MedianOf(PeakKb()["ziphelper"]);
    long idlePeak = MedianOf(PeakKb()["idle"]);
    if (infoZip > 0 && zipHelper > 0)
        std::printf("ZipHelper::Zip / Info-ZIP zip: time %.3f / %.3f s = ratio %.2f\n", zipHelper, infoZip,
                    zipHelper / infoZip);
    if (infoPeak > 0 && helperPeak > 0)
        std::printf("ZipHelper::Zip / Info-ZIP zip: peak memory %.1f / %.1f MB = ratio %.2f (the same "
                    "program zipping "
                    "nothing: %.1f MB)\n",
                    helperPeak / 1024.0, infoPeak / 1024.0, static_cast<double>(helperPeak) / infoPeak,
                    idlePeak / 1024.0);
    std::error_code ec;
    fs::remove_all(Scratch(), ec);
    return 0;
}
