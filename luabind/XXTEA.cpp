/*
 * Encrypts and decrypts byte strings with the XXTEA block cipher and converts the results to and
 * from Base64. EncryptRaw packs the data into little-endian 32-bit words, appends the byte length
 * as a last word and enciphers all words as one block. DecryptRaw undoes this and uses the
 * recovered length both to reject impossible results and to cut off the padding. The public
 * overloads differ in argument types and in how they report failure, and they end in these two
 * functions.
 */
#include "luabind/XXTEA.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace Security {

namespace detail {

namespace {

// Computes the amount that encryption adds to word p and decryption subtracts again, so both
// directions must pass identical arguments. Here z is the word before p and y the word after it,
// in a ring. The key word depends on position and round: p = 5 and e = 2 give (5 & 3) ^ 2 = 3, so
// k[3].
inline uint32_t Mix(uint32_t sum, uint32_t y, uint32_t z, size_t p, uint32_t e, const uint32_t* k) {
    return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (k[(p & 3) ^ e] ^ z));
}

} // namespace

void XXTEAEncryptWords(uint32_t* v, size_t n, const uint32_t key[4]) {
    // The cipher needs two words at least. Shorter blocks are left unchanged, which also keeps n =
    // 0 away from the division below.
    if (n < 2) return;
    // Short blocks get more rounds: 2 words give 6 + 26 = 32, 52 words give 7, and from 53 words
    // on it is 6. Decryption must compute the same count.
    uint32_t rounds = static_cast<uint32_t>(6 + 52 / n);
    uint32_t sum = 0;
    uint32_t z = v[n - 1];
    uint32_t y;
    do {
        sum += XXTEA::delta;
        uint32_t e = (sum >> 2) & 3;
        size_t p = 0;
        // Each word is mixed with its already changed predecessor and its still unchanged
        // successor. Decryption relies on exactly this order.
        for (; p < n - 1; ++p) {
            y = v[p + 1];
            z = v[p] += Mix(sum, y, z, p, e, key);
        }
        // The last word's successor is v[0], already changed in this round. The loop has left p at
        // n - 1, which Mix needs to pick the key word.
        y = v[0];
        z = v[n - 1] += Mix(sum, y, z, p, e, key);
    } while (--rounds);
}

void XXTEADecryptWords(uint32_t* v, size_t n, const uint32_t key[4]) {
    if (n < 2) return;
    uint32_t rounds = static_cast<uint32_t>(6 + 52 / n);
    uint32_t sum = rounds * XXTEA::delta; // wraps, as the cipher intends
    uint32_t y = v[0];
    uint32_t z;
    do {
        uint32_t e = (sum >> 2) & 3;
        size_t p = n - 1;
        // Runs from the last word down, so that y is the value encryption saw after word p, and
        // v[p - 1] has not been undone yet.
        for (; p > 0; --p) {
            z = v[p - 1];
            y = v[p] -= Mix(sum, y, z, p, e, key);
        }
        // For word 0 the predecessor is the last word, which this round has already restored, just
        // as encryption used it before changing it.
        z = v[n - 1];
        y = v[0] -= Mix(sum, y, z, p, e, key);
        sum -= XXTEA::delta;
    } while (--rounds);
}

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

std::string ToBase64(const uint8_t* data, size_t size) {
    std::string out;
    // Every started group of three bytes becomes four characters, so 4 bytes need (4 + 2) / 3 * 4
    // = 8.
    out.reserve((size + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        // Three bytes form 24 bits that are cut into four 6-bit indexes: 4D 61 6E gives 19, 22, 5,
        // 46, which is "TWFu".
        uint32_t w = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
        out += kAlphabet[(w >> 18) & 63];
        out += kAlphabet[(w >> 12) & 63];
        out += kAlphabet[(w >> 6) & 63];
        out += kAlphabet[w & 63];
    }
    // One left-over byte fills two characters, the second padded with zero bits: 4D gives 19 and
    // 16, so "TQ==". Two left-over bytes fill three characters and take one '='.
    if (size - i == 1) {
        uint32_t w = uint32_t{data[i]} << 16;
        out += kAlphabet[(w >> 18) & 63];
        out += kAlphabet[(w >> 12) & 63];
        out += "==";
    } else if (size - i == 2) {
        uint32_t w = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8);
        out += kAlphabet[(w >> 18) & 63];
        out += kAlphabet[(w >> 12) & 63];
        out += kAlphabet[(w >> 6) & 63];
        out += '=';
    }
    return out;
}

std::vector<uint8_t> FromBase64(std::string_view text) {
    auto bad = [] { return std::invalid_argument("The input is not a valid Base-64 string."); };
    // Blanks, tabs and line breaks are dropped before the length is tested, so wrapped text
    // decodes too.
    std::string clean;
    clean.reserve(text.size());
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') clean += c;
    if (clean.size() % 4 != 0) throw bad();
    // Counts '=' in the last two places. In "AA=A" this gives 1, but the '=' then lies before the
    // last character and is rejected in the loop.
    size_t pad = 0;
    if (!clean.empty() && clean.back() == '=') ++pad;
    if (clean.size() >= 2 && clean[clean.size() - 2] == '=') ++pad;
    std::vector<uint8_t> out;
    out.reserve(clean.size() / 4 * 3);
    for (size_t i = 0; i < clean.size(); i += 4) {
        uint32_t w = 0;
        for (size_t j = 0; j < 4; ++j) {
            char c = clean[i + j];
            uint32_t d;
            if (c >= 'A' && c <= 'Z')
                d = static_cast<uint32_t>(c - 'A');
            else if (c >= 'a' && c <= 'z')
                d = static_cast<uint32_t>(c - 'a' + 26);
            else if (c >= '0' && c <= '9')
                d = static_cast<uint32_t>(c - '0' + 52);
            else if (c == '+')
                d = 62;
            else if (c == '/')
                d = 63;
            else if (c == '=' && i + j >= clean.size() - pad)
                d = 0;
            else
                throw bad();
            w = (w << 6) | d;
        }
        // Every group yields three bytes, including those that stand for padding. The resize after
        // the loop removes them: "TQ==" gives three bytes, less pad = 2, leaving 4D.
        out.push_back(static_cast<uint8_t>(w >> 16));
        out.push_back(static_cast<uint8_t>(w >> 8));
        out.push_back(static_cast<uint8_t>(w));
    }
    out.resize(out.size() - pad);
    return out;
}

} // namespace detail

namespace {

using Bytes = XXTEA::Bytes;

struct Key {
    uint32_t k[4] = {0, 0, 0, 0};
};

Key FixKey(const uint8_t* key, size_t size) {
    uint8_t bytes[16] = {};
    // Keys longer than 16 bytes are cut and shorter ones filled with zero bytes. The size test is
    // needed because an empty key may come with a null pointer, which memcpy does not accept.
    if (size > 0) std::memcpy(bytes, key, std::min<size_t>(size, 16));
    Key out;
    for (size_t i = 0; i < 4; ++i)
        out.k[i] = uint32_t{bytes[4 * i]} | (uint32_t{bytes[4 * i + 1]} << 8) |
                   (uint32_t{bytes[4 * i + 2]} << 16) | (uint32_t{bytes[4 * i + 3]} << 24);
    return out;
}

// Packs bytes with the lowest first, independent of the machine's byte order: 01 02 03 04 05 in
// two words gives 0x04030201 and 0x00000005. The caller must pass enough words for size bytes;
// spare ones stay zero.
std::vector<uint32_t> ToWords(const uint8_t* data, size_t size, size_t words) {
    std::vector<uint32_t> v(words, 0);
    for (size_t i = 0; i < size; ++i)
        v[i >> 2] |= uint32_t{data[i]} << ((i & 3) * 8);
    return v;
}

// Reverses ToWords. The size must not exceed four times the number of words.
Bytes FromWords(const std::vector<uint32_t>& v, size_t size) {
    Bytes out(size);
    for (size_t i = 0; i < size; ++i)
        out[i] = static_cast<uint8_t>(v[i >> 2] >> ((i & 3) * 8));
    return out;
}

Bytes EncryptRaw(const uint8_t* data, size_t size, const uint8_t* key, size_t keySize) {
    // Empty data stays empty, without a length word, and DecryptRaw mirrors this.
    if (size == 0) return {};
    // The length has to fit into the single 32-bit word that stores it.
    if (size > std::numeric_limits<uint32_t>::max())
        throw std::length_error("XXTEA: data longer than 4294967295 bytes");
    // Rounds up to whole words and adds one for the length, so there are at least two words, as
    // the cipher requires. For 5 bytes this gives 8 / 4 + 1 = 3 words and 12 bytes of output.
    std::vector<uint32_t> v = ToWords(data, size, (size + 3) / 4 + 1);
    v.back() = static_cast<uint32_t>(size);
    Key k = FixKey(key, keySize);
    detail::XXTEAEncryptWords(v.data(), v.size(), k.k);
    return FromWords(v, v.size() * 4);
}

std::optional<Bytes> DecryptRaw(const uint8_t* data, size_t size, const uint8_t* key, size_t keySize) {
    if (size == 0) return Bytes{};
    std::vector<uint32_t> v = ToWords(data, size, (size + 3) / 4);
    Key k = FixKey(key, keySize);
    detail::XXTEADecryptWords(v.data(), v.size(), k.k);
    int64_t m = static_cast<int64_t>(v.back()); // the stored length, unsigned
    int64_t n = 4 * (static_cast<int64_t>(v.size()) - 1);
    // The padding is at most three bytes, so the length must lie within the last data word. Three
    // words give n = 8 and allow 5 to 8. Signed 64-bit values are used because n - 3 is negative
    // for a single word.
    if (m < n - 3 || m > n) return std::nullopt;
    return FromWords(v, static_cast<size_t>(m));
}

const uint8_t* Ptr(std::string_view s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Turns the empty optional of a failed decryption into an exception. The text may contain zero
// bytes, since its length comes from the data.
std::string Text(const std::optional<Bytes>& bytes) {
    if (!bytes) throw std::invalid_argument("XXTEA: the data does not decrypt with this key");
    return std::string(bytes->begin(), bytes->end());
}

} // namespace

// The four overloads pass on pointer and size without copying, so the same bytes give the same
// result whether held in a vector or a string.
Bytes XXTEA::Encrypt(const Bytes& data, const Bytes& key) {
    return EncryptRaw(data.data(), data.size(), key.data(), key.size());
}
Bytes XXTEA::Encrypt(const Bytes& data, std::string_view key) {
    return EncryptRaw(data.data(), data.size(), Ptr(key), key.size());
}
Bytes XXTEA::Encrypt(std::string_view data, const Bytes& key) {
    return EncryptRaw(Ptr(data), data.size(), key.data(), key.size());
}
Bytes XXTEA::Encrypt(std::string_view data, std::string_view key) {
    return EncryptRaw(Ptr(data), data.size(), Ptr(key), key.size());
}

// Empty data gives an empty string, because both steps return nothing for it.
std::string XXTEA::EncryptToBase64String(const Bytes& data, const Bytes& key) {
    Bytes e = Encrypt(data, key);
    return detail::ToBase64(e.data(), e.size());
}
std::string XXTEA::EncryptToBase64String(const Bytes& data, std::string_view key) {
    Bytes e = Encrypt(data, key);
    return detail::ToBase64(e.data(), e.size());
}
std::string XXTEA::EncryptToBase64String(std::string_view data, const Bytes& key) {
    Bytes e = Encrypt(data, key);
    return detail::ToBase64(e.data(), e.size());
}
std::string XXTEA::EncryptToBase64String(std::string_view data, std::string_view key) {
    Bytes e = Encrypt(data, key);
    return detail::ToBase64(e.data(), e.size());
}

// Returns an empty optional when the recovered length is impossible, whereas empty input succeeds
// with empty output.
std::optional<Bytes> XXTEA::Decrypt(const Bytes& data, const Bytes& key) {
    return DecryptRaw(data.data(), data.size(), key.data(), key.size());
}
std::optional<Bytes> XXTEA::Decrypt(const Bytes& data, std::string_view key) {
    return DecryptRaw(data.data(), data.size(), Ptr(key), key.size());
}

// The two kinds of failure differ: malformed Base64 throws std::invalid_argument, while data that
// does not decrypt gives an empty optional.
std::optional<Bytes> XXTEA::DecryptBase64String(std::string_view data, const Bytes& key) {
    return Decrypt(detail::FromBase64(data), key);
}
std::optional<Bytes> XXTEA::DecryptBase64String(std::string_view data, std::string_view key) {
    return Decrypt(detail::FromBase64(data), key);
}

std::string XXTEA::DecryptToString(const Bytes& data, const Bytes& key) { return Text(Decrypt(data, key)); }
std::string XXTEA::DecryptToString(const Bytes& data, std::string_view key) {
    return Text(Decrypt(data, key));
}
// Here both failures arrive as std::invalid_argument, and the message alone tells malformed Base64
// from data that does not decrypt.
std::string XXTEA::DecryptBase64StringToString(std::string_view data, const Bytes& key) {
    return Text(DecryptBase64String(data, key));
}
std::string XXTEA::DecryptBase64StringToString(std::string_view data, std::string_view key) {
    return Text(DecryptBase64String(data, key));
}

} // namespace Security
