#include "tools/packer/HotUpdateCommand.h"

#include "app/BootPackageCheck.h"
#include "tools/packer/HotUpdatePackage.h"

#include <cstdio>
#include <exception>

namespace packer {

const char* const kHotUpdateUsage =
    "usage: tolvik-packer hotupdate FOLDER OUT.zip --key PRIVATE_KEY_FILE\n"
    "  zips FOLDER as the hot-update package (top folder \"hotupdate\") and signs it\n"
    "usage: tolvik-packer keygen PRIVATE_KEY_FILE PUBLIC_KEY_FILE\n"
    "  writes a new key pair for signing hot-update packages (never overwrites a file)\n";

namespace {

int UsageError(const char* what) {
    std::fprintf(stderr, "tolvik-packer: %s\n%s", what, kHotUpdateUsage);
    return 2;
}

int HotUpdate(const std::vector<std::string>& args) {
    std::vector<std::string> positional;
    std::string keyFile;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--key") {
            if (i + 1 >= args.size()) return UsageError("--key needs the private key file");
            keyFile = args[++i];
        } else if (args[i].starts_with("-")) { // "--" too: no file name is taken from an option
            return UsageError(("unknown option '" + args[i] + "'").c_str());
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() != 2) return UsageError("hotupdate needs a FOLDER and the OUT.zip to write");
    if (keyFile.empty()) return UsageError("hotupdate needs --key PRIVATE_KEY_FILE");
    std::string key = HotUpdatePackage::ReadKeyFile(keyFile, BootPackageCheck::kPrivateKeyLabel);
    HotUpdatePackage::Write(positional[0], positional[1], key, keyFile);
    std::printf("tolvik-packer: %s written and signed; the app accepts it with the public key %s\n",
                positional[1].c_str(), BootPackageCheck::PublicKeyOf(key).c_str());
    return 0;
}

int KeyGen(const std::vector<std::string>& args) {
    for (size_t i = 1; i < args.size(); ++i)
        if (args[i].starts_with("-")) return UsageError(("unknown option '" + args[i] + "'").c_str());
    if (args.size() != 3)
        return UsageError("keygen needs the PRIVATE_KEY_FILE and the PUBLIC_KEY_FILE to write");
    HotUpdatePackage::WriteKeyPair(args[1], args[2]);
    std::printf("tolvik-packer: private key written to %s (keep it secret), public key to %s\n",
                args[1].c_str(), args[2].c_str());
    return 0;
}

} // namespace

std::optional<int> RunHotUpdateCommand(const std::vector<std::string>& args) {
    if (args.empty() || (args[0] != "hotupdate" && args[0] != "keygen")) return std::nullopt;
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") {
            std::fputs(kHotUpdateUsage, stdout);
            return 0;
        }
    try {
        return args[0] == "hotupdate" ? HotUpdate(args) : KeyGen(args);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tolvik-packer: %s\n", e.what());
        return 1;
    }
}

} // namespace packer
