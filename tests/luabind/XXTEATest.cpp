// The XXTEA helpers: the published cipher's known answers, the framing of Encrypt and Decrypt, keys
// of every length, the length check, and the Base64 forms.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "luabind/XXTEA.h"

using Security::XXTEA;
using Bytes = XXTEA::Bytes;

namespace {

// Reads two digits at a time, so "0102" gives {1, 2}. A last digit without a partner is dropped by
// the loop condition, and std::stoi throws where a pair does not start with a hex digit.
Bytes Hex(const std::string& hex) {
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Packs four bytes into a word, lowest byte first: {0x12, 0x34, 0x56, 0x78} becomes 0x78563412.
// The size must be a multiple of 4, since the division rounds down and leaves no word for a
// remainder.
std::vector<uint32_t> WordsLE(const Bytes& b) {
    std::vector<uint32_t> w(b.size() / 4);
    for (size_t i = 0; i < b.size(); ++i)
        w[i / 4] |= uint32_t{b[i]} << (8 * (i % 4));
    return w;
}

// The inverse of WordsLE, independent of the byte order of the machine because it shifts instead
// of copying memory.
Bytes BytesLE(const std::vector<uint32_t>& w) {
    Bytes out;
    for (uint32_t x : w)
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(x >> (8 * i)));
    return out;
}

// Published two-word vectors of the reference cipher (words little-endian).
struct Vector {
    const char* key;
    const char* plain;
    const char* cipher;
};
const Vector kVectors[] = {
    {"00000000000000000000000000000000", "0000000000000000", "ab043705808c5d57"},
    {"0102040810204080fffefcf8f0e0c080", "0000000000000000", "d1e78be2c746728a"},
    {"9e3779b99b9773e9b979379e6b695156", "ffffffffffffffff", "67ed0ea8e8973fc5"},
    {"0102040810204080fffefcf8f0e0c080", "fffefcf8f0e0c080", "8c3707c01c7fccc4"},
    {"00000000000000000000000000000000", "1234567812345678", "0cae0e8b96774e48"},
};

// Calls the word functions directly, below the framing: Encrypt would add a length word and the
// result would no longer match the published vectors.
TEST(XXTEA, KnownAnswers) {
    for (const Vector& v : kVectors) {
        std::vector<uint32_t> key = WordsLE(Hex(v.key));
        std::vector<uint32_t> words = WordsLE(Hex(v.plain));
        // Works in place, so the same words go on to the decryption below and must come back as
        // the plain text.
        Security::detail::XXTEAEncryptWords(words.data(), words.size(), key.data());
        EXPECT_EQ(BytesLE(words), Hex(v.cipher)) << v.key << " " << v.plain;
        Security::detail::XXTEADecryptWords(words.data(), words.size(), key.data());
        EXPECT_EQ(BytesLE(words), Hex(v.plain));
    }
}

TEST(XXTEA, EncryptFramesTheDataWithItsLength) {
    Bytes key = Hex("0102040810204080fffefcf8f0e0c080");
    Bytes one = XXTEA::Encrypt(Bytes{0x41}, key);
    EXPECT_EQ(one.size(), 8u); // one data word and the length word
    // Deciphering by hand shows the layout: data padded with zeros, then the length.
    std::vector<uint32_t> words = WordsLE(one);
    // The temporary key vector lives until the end of this statement, long enough for the call.
    Security::detail::XXTEADecryptWords(words.data(), words.size(), WordsLE(key).data());
    EXPECT_EQ(words, (std::vector<uint32_t>{0x41, 1}));
    for (size_t n : {1u, 3u, 4u, 5u, 8u, 100u}) {
        Bytes data(n, 0x5a);
        Bytes e = XXTEA::Encrypt(data, key);
        // Rounded up to whole words plus one for the length: 5 bytes need 2 + 1 words, 12 bytes; 4
        // bytes need 1 + 1, 8 bytes.
        EXPECT_EQ(e.size(), 4 * ((n + 3) / 4 + 1)) << n;
        EXPECT_EQ(XXTEA::Decrypt(e, key), data) << n;
    }
}

// Empty input gets no length word. An empty result that has a value is a success, unlike
// std::nullopt, which stands for data that did not decrypt.
TEST(XXTEA, EmptyDataPassesThrough) {
    EXPECT_TRUE(XXTEA::Encrypt(Bytes{}, "key").empty());
    ASSERT_TRUE(XXTEA::Decrypt(Bytes{}, "key").has_value());
    EXPECT_TRUE(XXTEA::Decrypt(Bytes{}, "key")->empty());
}

TEST(XXTEA, KeysArePaddedOrCutToSixteenBytes) {
    Bytes data = {1, 2, 3, 4, 5, 6, 7};
    Bytes k20 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    Bytes k16(k20.begin(), k20.begin() + 16);
    Bytes k15(k20.begin(), k20.begin() + 15);
    Bytes k15padded = k15;
    k15padded.push_back(0);
    // The bytes 17 to 20 have no effect on the result.
    EXPECT_EQ(XXTEA::Encrypt(data, k20), XXTEA::Encrypt(data, k16));
    EXPECT_EQ(XXTEA::Encrypt(data, k15), XXTEA::Encrypt(data, k15padded));
    EXPECT_EQ(XXTEA::Encrypt(data, Bytes{}), XXTEA::Encrypt(data, Bytes(16, 0)));
    // Byte 16 still counts: it is 16 in one key and the padding zero in the other.
    EXPECT_NE(XXTEA::Encrypt(data, k16), XXTEA::Encrypt(data, k15));
    for (const Bytes& k : {Bytes{}, k15, k16, k20})
        EXPECT_EQ(XXTEA::Decrypt(XXTEA::Encrypt(data, k), k), data);
    // A text key is its UTF-8 bytes.
    EXPECT_EQ(XXTEA::Encrypt(data, "cl\xC3\xA9"), XXTEA::Encrypt(data, Bytes{'c', 'l', 0xC3, 0xA9}));
}

// After deciphering, the last word is taken as the length and must fit the number of words before
// it. This is how a wrong key or missing words are noticed; Decrypt then returns std::nullopt and
// DecryptToString throws.
TEST(XXTEA, TheLengthCheckRejectsWhatDoesNotDecrypt) {
    Bytes e = XXTEA::Encrypt(std::string_view("some secret text"), "right key");
    EXPECT_EQ(XXTEA::Decrypt(e, "wrong key"), std::nullopt);
    // 16 bytes of text encrypt to 20; cutting 4 leaves whole words, so it is the length check and
    // not the size that must refuse them.
    Bytes truncated(e.begin(), e.end() - 4);
    EXPECT_EQ(XXTEA::Decrypt(truncated, "right key"), std::nullopt);
    EXPECT_THROW(XXTEA::DecryptToString(e, "wrong key"), std::invalid_argument);
    // A single word is left as it is and read as the length of an empty text: only 0 passes. In
    // unsigned 32-bit arithmetic the lower bound would wrap and refuse even that.
    ASSERT_TRUE(XXTEA::Decrypt(Bytes{0, 0, 0, 0}, "k").has_value());
    EXPECT_TRUE(XXTEA::Decrypt(Bytes{0, 0, 0, 0}, "k")->empty());
    // The length says one byte, but no data word precedes it.
    EXPECT_EQ(XXTEA::Decrypt(Bytes{1, 0, 0, 0}, "k"), std::nullopt);
    // Three bytes do not make a whole word.
    EXPECT_EQ(XXTEA::Decrypt(Bytes{1, 2, 3}, "k"), std::nullopt);
}

TEST(XXTEA, TextAndBase64Forms) {
    const std::string text = "Grüße, 世界";
    std::string b64 = XXTEA::EncryptToBase64String(text, "pass");
    EXPECT_EQ(b64.size() % 4, 0u);
    EXPECT_EQ(XXTEA::DecryptBase64StringToString(b64, "pass"), text);
    EXPECT_EQ(XXTEA::DecryptToString(XXTEA::Encrypt(text, Bytes{'p'}), Bytes{'p'}), text);
    EXPECT_EQ(XXTEA::DecryptBase64String(b64, "pass"), XXTEA::Decrypt(XXTEA::Encrypt(text, "pass"), "pass"));
    // Valid Base64 under a wrong key gives std::nullopt, whereas the malformed texts below throw
    // before any key matters.
    EXPECT_EQ(XXTEA::DecryptBase64String(b64, "nope"), std::nullopt);
    EXPECT_THROW(XXTEA::DecryptBase64StringToString(b64, "nope"), std::invalid_argument);
    // A length that is no multiple of 4, then padding before the end, then a character outside the
    // alphabet.
    EXPECT_THROW(XXTEA::DecryptBase64String("abc", "pass"), std::invalid_argument);
    EXPECT_THROW(XXTEA::DecryptBase64String("ab=c", "pass"), std::invalid_argument);
    EXPECT_THROW(XXTEA::DecryptBase64String("a$cd", "pass"), std::invalid_argument);
}

// The cases cover the three remainders: one byte over a multiple of three takes two padding signs,
// two bytes take one, and none needs no padding.
TEST(XXTEA, Base64) {
    struct Case {
        std::string plain, encoded;
    };
    for (const Case& c : {Case{"", ""}, Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"},
                          Case{"foob", "Zm9vYg=="}, Case{"fooba", "Zm9vYmE="}, Case{"foobar", "Zm9vYmFy"}}) {
        EXPECT_EQ(
            Security::detail::ToBase64(reinterpret_cast<const uint8_t*>(c.plain.data()), c.plain.size()),
            c.encoded);
        Bytes back = Security::detail::FromBase64(c.encoded);
        EXPECT_EQ(std::string(back.begin(), back.end()), c.plain);
    }
    // Line breaks are skipped and do not count towards the groups of four: 10 characters hold 8
    // that matter.
    Bytes spaced = Security::detail::FromBase64("Zm9v\r\nYmFy");
    EXPECT_EQ(std::string(spaced.begin(), spaced.end()), "foobar");
}

} // namespace
