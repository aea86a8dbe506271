#include "tools/packer/ScriptCipher.h"

#include <nettle/cbc.h>
#include <nettle/des.h>

#include <stdexcept>

namespace packer {

std::vector<uint8_t> ScriptCipher::Encrypt(std::span<const uint8_t> plain, const std::string& scriptKey) {
    if (scriptKey.size() < DES_KEY_SIZE)
        throw std::invalid_argument("the script key has fewer than 8 characters");
    uint8_t key[DES_KEY_SIZE];
    for (size_t i = 0; i < DES_KEY_SIZE; ++i) {
        auto c = static_cast<unsigned char>(scriptKey[i]);
        if (c >= 0x80) throw std::invalid_argument("the first 8 characters of the script key must be ASCII");
        key[i] = c;
    }
    des_ctx ctx;
    if (!des_set_key(&ctx, key)) throw std::invalid_argument("the script key makes a weak DES key");
    const size_t pad = DES_BLOCK_SIZE - plain.size() % DES_BLOCK_SIZE;
    std::vector<uint8_t> padded(plain.begin(), plain.end());
    padded.insert(padded.end(), pad, static_cast<uint8_t>(pad));
    std::vector<uint8_t> out(padded.size());
    uint8_t iv[DES_BLOCK_SIZE];
    std::copy(key, key + DES_BLOCK_SIZE, iv);
    cbc_encrypt(&ctx, reinterpret_cast<nettle_cipher_func*>(des_encrypt), DES_BLOCK_SIZE, iv, padded.size(),
                out.data(), padded.data());
    return out;
}

} // namespace packer
