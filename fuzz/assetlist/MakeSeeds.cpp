// Writes the seed corpus of fuzz_assetlist:
//
//   build/fuzz/fuzz/assetlist/fuzz_assetlist_seeds fuzz/assetlist/corpus
//
// Seeds: the asset list the packer writes for the sample content, and small lists for the reading
// rules and the refusals (case and white space, also beyond ASCII, empty pieces, entries without
// both parts, a member that is not a string, a byte-order mark, no "list", invalid JSON).
#include "engine/File.h"
#include "resources/ScriptKey.h"
#include "tools/packer/ContentPacker.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <utility>

namespace fs = std::filesystem;

namespace {

const std::pair<const char*, const char*> kLists[] = {
    {"plain",
     R"({"list": ["Assets/LuaBundle/main.lua.bytes|lua", "Assets/UI/Main.png|ui", "assets/ui/main.png|ui2"]})"},
    {"edges",
     R"({"list": ["  Assets/A.txt | data ", "a||b", "onlypath", "|b", 7, "x|y|z", "| |"], "other": {"list": 1}})"},
    {"bom", "\xEF\xBB\xBF{\"list\": [\"a|b\"]}"},
    {"nolist", R"({"items": ["a|b"]})"},
    {"notarray", R"({"list": "a|b"})"},
    {"broken", R"({"list": ["a|b")"},
    {"unicode", "{\"list\": [\"Assets/\xC3\x84rger.txt|umlaut\", \"\xE2\x80\x83"
                "Assets/N.txt\xC2\xA0|nbsp\xC2\xA0\", "
                "\"Assets/X.txt|b\\u0000junk\", "
                "\"\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91|\xE8\xB5\x84\xE6\xBA\x90\"]}"},
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: fuzz_assetlist_seeds CORPUS_FOLDER\n", stderr);
        return 2;
    }
    const fs::path corpus = argv[1];
    const fs::path scratch = fs::temp_directory_path() / "tolvik-fuzz-assetlist-seeds";
    try {
        fs::create_directories(corpus);
        for (const auto& [name, text] : kLists)
            engine::File::WriteAllText((corpus / name).string(), text);
        fs::remove_all(scratch);
        packer::ContentSpec sample =
            packer::ContentSpec::ReadFolder(TOLVIK_SOURCE_DIR "/samples/content", Tolvik::ScriptKey::Get());
        packer::ContentPacker::Pack(sample, scratch);
        fs::copy_file(scratch / "assetbundles" / "assetlist.txt", corpus / "packed",
                      fs::copy_options::overwrite_existing);
        fs::remove_all(scratch);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fuzz_assetlist_seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
