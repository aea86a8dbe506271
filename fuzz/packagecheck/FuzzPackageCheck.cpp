// The hot-update package check over arbitrary bytes. The first byte picks the mode; the rest is
// the file.
//
//   mode 0: the bytes are a package, checked as they are;
//   mode 1: the bytes are an archive, signed with the target's key first (when Sign takes them),
//           so that the walk over the archive's parts sees signed bytes of any shape.
//
// Besides the sanitizers' checks, each run checks that
//   - the check in place leaves the bytes as they were, and agrees with the check on a copy;
//   - an accepted package passes the tail check alone, reads back to the same directory, and
//     every entry lies under "hotupdate/" at increasing offsets;
//   - the unzip (libzip with its consistency checks) reads the same central directory and comment
//     as the check for every accepted package;
//   - a package Sign made is never refused for its end record or its signature.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <unistd.h>
#include <variant>
#include <vector>

#include "fuzz/packagecheck/FuzzKey.h"
#include "transfer/ZipHelper.h"

namespace {

namespace fs = std::filesystem;

// A scratch output folder the unzip never writes into: the directory is compared and the unzip
// stopped before any entry.
struct Scratch {
    fs::path path = fs::temp_directory_path() / ("tolvik-fuzz-packagecheck-" + std::to_string(::getpid()));
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// Compares the unzip's view with the check's, then stops the unzip.
struct Compare : Tolvik::ZipHelper::UnzipCallback {
    const BootPackageCheck::Directory& checked;
    bool opened = false, same = false;
    explicit Compare(const BootPackageCheck::Directory& d) : checked(d) {}
    std::optional<std::string> OnOpenArchive(const std::vector<Tolvik::ZipDirectoryEntry>& entries,
                                             const std::string& comment) override {
        opened = true;
        same = entries.size() == checked.entries.size() && comment == checked.comment;
        for (size_t i = 0; same && i < entries.size(); ++i) {
            const auto& a = entries[i];
            const auto& b = checked.entries[i];
            same = a.name == b.name && a.compressedSize == b.compressedSize && a.size == b.size &&
                   a.crc == b.crc && a.method == b.method;
        }
        return std::string("stop");
    }
    bool OnPreUnzip(const Tolvik::ZipEntry&) override { std::abort(); }
    void OnPostUnzip(const Tolvik::ZipEntry&) override {}
    void OnFinished(bool) override {}
};

void CheckAccepted(const std::string& package, const BootPackageCheck::Directory& directory) {
    const size_t tail =
        package.size() > BootPackageCheck::kTailSize ? package.size() - BootPackageCheck::kTailSize : 0;
    if (BootPackageCheck::TailRefusal(std::string_view(package).substr(tail), package.size())) std::abort();
    auto read = BootPackageCheck::ReadDirectory(package);
    const auto* again = std::get_if<BootPackageCheck::Directory>(&read);
    if (!again || again->entries.size() != directory.entries.size() || again->comment != directory.comment)
        std::abort();
    uint64_t last = 0;
    for (size_t i = 0; i < directory.entries.size(); ++i) {
        const auto& e = directory.entries[i];
        if (e.name != again->entries[i].name || e.offset != again->entries[i].offset) std::abort();
        if (e.name.rfind("hotupdate/", 0) != 0 || e.name.find("..") != std::string::npos ||
            e.name.find('\\') != std::string::npos)
            std::abort();
        if (i > 0 && e.offset <= last) std::abort();
        last = e.offset;
    }

    static Scratch scratch;
    Compare compare(directory);
    std::vector<uint8_t> bytes(package.begin(), package.end());
    if (Tolvik::ZipHelper::UnzipFile(&bytes, scratch.path.string(), "", &compare)) std::abort();
    if (!compare.opened || !compare.same) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string package(reinterpret_cast<const char*>(data + 1), size - 1);
    bool signedHere = false;
    if (data[0] & 1) {
        try {
            package = BootPackageCheck::Sign(std::move(package), fuzzkey::kPrivateKey);
            signedHere = true;
        } catch (const std::invalid_argument&) {
            return 0;
        }
    }
    const std::string original = package;
    BootPackageCheck::Directory directory;
    std::optional<std::string> refusal = BootPackageCheck::Refusal(package, fuzzkey::PublicKey(), &directory);
    if (package != original) std::abort();
    if (BootPackageCheck::Refusal(std::string_view(original), fuzzkey::PublicKey()) != refusal) std::abort();
    if (signedHere && refusal &&
        (*refusal == "the signature does not match the package" || *refusal == "the package is not signed" ||
         *refusal == "the package's comment is not a signature" ||
         *refusal == "the end of central directory is damaged" ||
         *refusal == "the package has no end of central directory" ||
         *refusal == "the package has data after its archive"))
        std::abort();
    if (!refusal) CheckAccepted(package, directory);
    return 0;
}
