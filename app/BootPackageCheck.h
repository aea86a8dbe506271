// The check a downloaded hot-update package must pass before it is unpacked: the package carries
// scripts and bundles that the game loads and runs, so only the package whose SHA-256 digest is
// the one shipped with the app build (BootSettings::hotUpdatePackageSha256) is accepted. With no
// expected digest configured, nothing is accepted. Any thread.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

class BootPackageCheck {
public:
    // The SHA-256 digest of `data` as 64 lower-case hexadecimal digits.
    static std::string Sha256Hex(const std::vector<uint8_t>& data);
    // The same, of everything `in` yields from its current position; nothing when reading fails.
    static std::optional<std::string> Sha256Hex(std::istream& in);

    // Nothing when the package read from `in` has the digest `expectedHex` (compared without
    // regard to case); otherwise why the package is refused. Reads `in` to its end.
    static std::optional<std::string> Refusal(std::istream& in, const std::string& expectedHex);
};
