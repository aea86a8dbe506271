// Writes the seed corpus of fuzz_packagecheck: archives made by the project's zip code, signed
// with BootPackageCheck::Sign and the target's key (mode byte 0), and the same archives unsigned
// for the target to sign (mode byte 1):
//
//   build/fuzz/fuzz/packagecheck/fuzz_packagecheck_seeds fuzz/packagecheck/corpus
//
// Archives: one file, a tree of folders (deflated and stored), and no entries.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "fuzz/packagecheck/FuzzKey.h"
#include "transfer/ZipHelper.h"

namespace fs = std::filesystem;

namespace {

void Write(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The archive of the folder "hotupdate" under `stage`, at `level`.
std::string Zip(const fs::path& stage, int level) {
    std::vector<std::string> items;
    if (fs::exists(stage / "hotupdate")) items.push_back((stage / "hotupdate").string());
    const fs::path archive = stage / "out.zip";
    if (!Tolvik::ZipHelper::Zip(&items, archive.string(), "", nullptr, level))
        throw std::runtime_error("cannot zip " + stage.string());
    std::string bytes = Read(archive);
    fs::remove(archive);
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
        return 2;
    }
    try {
        const fs::path corpus = argv[1];
        const fs::path stage =
            fs::temp_directory_path() / ("tolvik-packagecheck-seeds-" + std::to_string(::getpid()));
        fs::remove_all(stage);
        std::vector<std::pair<std::string, std::string>> archives;
        Write(stage / "hotupdate" / "a.lua", "print(\"hello\")\n");
        archives.emplace_back("one-file", Zip(stage, 9));
        Write(stage / "hotupdate" / "assetbundles" / "assetlist.txt", "{\"list\": [\"a.lua,common\"]}");
        Write(stage / "hotupdate" / "assetbundles" / "ui" / "main", std::string(300, 'u'));
        Write(stage / "hotupdate" / "lua" / "AppMain.lua", "return {}\n");
        archives.emplace_back("tree", Zip(stage, 9));
        archives.emplace_back("tree-stored", Zip(stage, 0));
        fs::remove_all(stage / "hotupdate");
        archives.emplace_back("empty", Zip(stage, 9));
        fs::remove_all(stage);

        fs::create_directories(corpus);
        for (const auto& [name, archive] : archives) {
            Write(corpus / (name + "-signed"),
                  std::string(1, '\0') + BootPackageCheck::Sign(archive, fuzzkey::kPrivateKey));
            Write(corpus / (name + "-to-sign"), std::string(1, '\1') + archive);
        }
        std::printf("%zu seeds written to %s\n", archives.size() * 2, corpus.string().c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
