// Signed hot-update packages and the publisher's keys (the packer's "hotupdate" and "keygen").
//
// A package is the archive that the boot scene downloads and unpacks into the writable data
// folder: one top folder "hotupdate" holding what the given folder holds, every folder entry
// listed before the files in it, written by the project's own zip code (Tolvik::ZipHelper) and
// signed with the publisher's private key in the archive comment (app/BootPackageCheck.h says
// how). The app build carries the public key.
#pragma once

#include <filesystem>
#include <string>

namespace packer {

class HotUpdatePackage {
public:
    // The compression level of the package's entries: downloads are small.
    static constexpr int kZipLevel = 9;
    // The archive's top folder: the boot scene's hot-update folder.
    static constexpr const char* kTopFolder = "hotupdate";

    // Writes the package of `folder` to `out`, signed with `privateKey` (Base64), read from
    // `keyFile` (empty: not from a file). Throws PackError naming what failed; `out` is then left
    // as it was. Refused before anything is zipped: a folder holding the key file (itself, or a
    // hard link to it), a link that leads out of the folder, to nothing or to a folder that holds
    // it, and anything that is neither a file nor a folder. A file that cannot be read fails the
    // package.
    static void Write(const std::filesystem::path& folder, const std::filesystem::path& out,
                      const std::string& privateKey, const std::filesystem::path& keyFile = {});

    // Writes a new key pair: the private key file (readable by its owner only) and the public
    // key file. Throws PackError, writing nothing, when either file exists.
    static void WriteKeyPair(const std::filesystem::path& privateFile,
                             const std::filesystem::path& publicFile);
    // The key in a key file of the given kind (a BootPackageCheck label); throws PackError.
    static std::string ReadKeyFile(const std::filesystem::path& file, const std::string& label);
};

} // namespace packer
