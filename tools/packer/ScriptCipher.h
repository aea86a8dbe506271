// Encrypts Lua scripts the way the framework decrypts them (ResourceUtils::DecryptLuaFile):
// DES-CBC with PKCS#7 padding, key and IV both the first 8 bytes of the script key.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace packer {

class ScriptCipher {
public:
    // Throws std::invalid_argument (without quoting the key) when the key's first 8 characters are
    // not 8 ASCII bytes or make a weak DES key.
    static std::vector<uint8_t> Encrypt(std::span<const uint8_t> plain, const std::string& scriptKey);
};

} // namespace packer
