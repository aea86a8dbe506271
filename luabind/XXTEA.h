// XXTEA: the published Corrected Block TEA cipher (Wheeler and Needham), with byte, UTF-8 text and
// Base64 forms.
//
// Encrypt packs the data into little-endian 32-bit words (the last one zero-padded), appends a
// word holding the byte length, and enciphers all words with a 16-byte key (a shorter key is
// padded with zero bytes, a longer one cut to its first 16 bytes); the result is
// 4 * (ceil(length / 4) + 1) bytes. Decrypt deciphers and checks the stored length against the
// word count (in signed 64-bit arithmetic); data that fails the check (wrong key, damaged or not
// XXTEA data) gives nullopt. Empty data passes through both unchanged.
//
// Every operation takes the key as bytes or as text (its UTF-8 bytes). Lua reaches them as the
// class Security.XXTEA and as the native module "xxtea".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Security {

class XXTEA {
public:
    using Bytes = std::vector<uint8_t>;

    // The cipher's round constant.
    static constexpr uint32_t delta = 0x9E3779B9u;

    static Bytes Encrypt(const Bytes& data, const Bytes& key);
    static Bytes Encrypt(const Bytes& data, std::string_view key);
    static Bytes Encrypt(std::string_view data, const Bytes& key);
    static Bytes Encrypt(std::string_view data, std::string_view key);

    // Base64 (standard alphabet, with padding) of Encrypt.
    static std::string EncryptToBase64String(const Bytes& data, const Bytes& key);
    static std::string EncryptToBase64String(const Bytes& data, std::string_view key);
    static std::string EncryptToBase64String(std::string_view data, const Bytes& key);
    static std::string EncryptToBase64String(std::string_view data, std::string_view key);

    static std::optional<Bytes> Decrypt(const Bytes& data, const Bytes& key);
    static std::optional<Bytes> Decrypt(const Bytes& data, std::string_view key);

    // Decrypt of the decoded Base64 text; throws std::invalid_argument for text that is not Base64.
    static std::optional<Bytes> DecryptBase64String(std::string_view data, const Bytes& key);
    static std::optional<Bytes> DecryptBase64String(std::string_view data, std::string_view key);

    // The text of Decrypt; throws std::invalid_argument when the data does not decrypt.
    static std::string DecryptToString(const Bytes& data, const Bytes& key);
    static std::string DecryptToString(const Bytes& data, std::string_view key);
    static std::string DecryptBase64StringToString(std::string_view data, const Bytes& key);
    static std::string DecryptBase64StringToString(std::string_view data, std::string_view key);
};

namespace detail {
// The block cipher on n words (n >= 2; fewer are left unchanged), in place. For known-answer tests.
void XXTEAEncryptWords(uint32_t* v, size_t n, const uint32_t key[4]);
void XXTEADecryptWords(uint32_t* v, size_t n, const uint32_t key[4]);
std::string ToBase64(const uint8_t* data, size_t size);
// Throws std::invalid_argument for text that is not Base64 (white space is skipped).
std::vector<uint8_t> FromBase64(std::string_view text);
} // namespace detail

} // namespace Security
