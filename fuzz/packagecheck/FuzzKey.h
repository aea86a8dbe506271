// The fixed key pair of the package-check fuzz target and its seeds: a package the seeds sign
// verifies in the target, so mutations reach the walk over the archive's parts.
#pragma once

#include "app/BootPackageCheck.h"

#include <string>

namespace fuzzkey {

// 32 bytes in Base64 ("tolvik package check fuzz seed!!").
inline const std::string kPrivateKey = "dG9sdmlrIHBhY2thZ2UgY2hlY2sgZnV6eiBzZWVkISE=";

inline const std::string& PublicKey() {
    static const std::string key = BootPackageCheck::PublicKeyOf(kPrivateKey);
    return key;
}

} // namespace fuzzkey
