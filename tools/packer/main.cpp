// tolvik-packer: packs a content folder into the bundle files, manifest bundle and asset list that
// the framework reads. See README.md.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "engine/BundleFile.h"
#include "engine/File.h"
#include "resources/ScriptKey.h"
#include "tools/packer/ContentPacker.h"
#include "tools/packer/HotUpdateCommand.h"

namespace {

const char* kUsage =
    "usage: tolvik-packer CONTENT_FOLDER OUTPUT_FOLDER [--no-padding] [--key-file FILE]\n"
    "       tolvik-packer --version\n"
    "  CONTENT_FOLDER   holds content.json and the files it names\n"
    "  OUTPUT_FOLDER    receives assetbundles/ (bundle files, manifest bundle, asset list); an\n"
    "                   earlier assetbundles/ there is replaced whole once the new one is written\n"
    "  --padding        pad every bundle file, as the player and the boot scene read them (the\n"
    "                   default)\n"
    "  --no-padding     leave the bundle files unpadded (for a framework that never sets\n"
    "                   isEncrypAssetBundle; the player cannot read them)\n"
    "  --key-file FILE  encrypt the Lua scripts with the key in FILE (first line) instead of the\n"
    "                   framework's default script key\n";

std::string FirstLine(const std::string& text) {
    std::string line = text.substr(0, text.find_first_of("\r\n"));
    return line;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (std::optional<int> status = packer::RunHotUpdateCommand(args)) return *status;
    std::vector<std::string> positional;
    packer::PackOptions options;
    options.padding = true;
    bool paddingSet = false, noPaddingSet = false;
    std::string key = Tolvik::ScriptKey::Get();
    for (const std::string& arg : args)
        if (arg == "--version") {
            std::printf("tolvik-packer %s (bundle format %u)\n", TOLVIK_PACKER_VERSION,
                        static_cast<unsigned>(engine::kBundleVersion));
            return 0;
        }
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            std::fputs(kUsage, stdout);
            std::fputs(packer::kHotUpdateUsage, stdout);
            return 0;
        }
        if (args[i] == "--padding") {
            paddingSet = true;
        } else if (args[i] == "--no-padding") {
            noPaddingSet = true;
            options.padding = false;
        } else if (args[i] == "--key-file") {
            if (i + 1 >= args.size()) {
                std::fputs("tolvik-packer: --key-file needs a file\n", stderr);
                return 2;
            }
            try {
                key = FirstLine(engine::File::ReadAllText(args[++i]));
            } catch (const std::exception& e) {
                std::fprintf(stderr, "tolvik-packer: %s\n", e.what());
                return 2;
            }
        } else if (args[i].starts_with("--")) {
            std::fprintf(stderr, "tolvik-packer: unknown option '%s'\n%s", args[i].c_str(), kUsage);
            return 2;
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (paddingSet && noPaddingSet) {
        std::fprintf(stderr, "tolvik-packer: --padding and --no-padding exclude each other\n%s", kUsage);
        return 2;
    }
    try {
        packer::ContentSpec content = packer::ContentSpec::ReadFolder(positional[0], key);
        packer::PackResult result = packer::ContentPacker::Pack(content, positional[1], options);
        std::printf("tolvik-packer: %zu bundles, %zu files written under %s/assetbundles (%s)\n",
                    content.bundles.size(), result.files.size(), positional[1].c_str(),
                    options.padding ? "padded" : "not padded");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tolvik-packer: %s\n", e.what());
        return 1;
    }
}
