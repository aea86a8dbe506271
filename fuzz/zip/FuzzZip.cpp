// Unzips arbitrary bytes into a scratch folder. Besides the sanitizers' checks, every run checks
// that nothing was written outside the output folder and that OnFinished came exactly once with
// the call's result.
//
// The first byte picks the password (none or "secret"); the rest is the archive.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "transfer/ZipHelper.h"

namespace {

namespace fs = std::filesystem;

struct Counting : Tolvik::ZipHelper::UnzipCallback {
    int finished = 0;
    bool result = false;
    bool OnPreUnzip(const Tolvik::ZipEntry&) override { return true; }
    void OnPostUnzip(const Tolvik::ZipEntry&) override {}
    void OnFinished(bool r) override {
        ++finished;
        result = r;
    }
};

// The scratch folder, removed when the run ends (libFuzzer ends a run that found nothing with
// exit()).
struct Scratch {
    fs::path path = fs::temp_directory_path() / ("tolvik-fuzz-zip-" + std::to_string(::getpid()));
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

const fs::path& Base() {
    static const Scratch scratch;
    return scratch.path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::error_code ec;
    fs::remove_all(Base(), ec);
    const fs::path out = Base() / "out" / "inner";
    fs::create_directories(out);

    std::vector<uint8_t> bytes(data + 1, data + size);
    Counting cb;
    bool ok = Tolvik::ZipHelper::UnzipFile(&bytes, out.string(), (data[0] & 1) ? "secret" : "", &cb);
    if (cb.finished != 1 || cb.result != ok) std::abort();

    // Only the output folder and its ancestors up to the scratch base may exist outside it.
    for (auto it = fs::recursive_directory_iterator(Base(), fs::directory_options::none, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path p = it->path();
        if (p == Base() / "out" || p == out) continue;
        auto rel = p.lexically_relative(out);
        if (rel.empty() || *rel.begin() == "..") std::abort();
    }
    return 0;
}
