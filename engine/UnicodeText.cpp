#include "engine/UnicodeText.h"

#include <cstdlib>
#include <memory>
#include <utf8proc.h>

namespace engine {

namespace {

// The code point that starts at `text[at]` and its length in bytes; a byte that starts no valid
// UTF-8 sequence is returned alone with code point -1.
struct CodePoint {
    utf8proc_int32_t value;
    size_t length;
};

CodePoint Decode(std::string_view text, size_t at) {
    utf8proc_int32_t cp = -1;
    auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + at),
                              static_cast<utf8proc_ssize_t>(text.size() - at), &cp);
    if (n <= 0) return {-1, 1};
    return {cp, static_cast<size_t>(n)};
}

bool IsWhiteSpace(utf8proc_int32_t cp) {
    if (cp < 0) return false;
    if ((cp >= 0x09 && cp <= 0x0D) || cp == 0x85) return true;
    const utf8proc_category_t c = utf8proc_category(cp);
    return c == UTF8PROC_CATEGORY_ZS || c == UTF8PROC_CATEGORY_ZL || c == UTF8PROC_CATEGORY_ZP;
}

} // namespace

std::string UnicodeText::ToLower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) { // ASCII, the common case
            out.push_back(byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a')
                                                     : static_cast<char>(byte));
            ++i;
            continue;
        }
        const CodePoint cp = Decode(text, i);
        if (cp.value < 0) {
            out.push_back(text[i]);
        } else {
            utf8proc_uint8_t buffer[4];
            auto n = utf8proc_encode_char(utf8proc_tolower(cp.value), buffer);
            out.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
        }
        i += cp.length;
    }
    return out;
}

std::string_view UnicodeText::Trim(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size()) {
        const CodePoint cp = Decode(text, begin);
        if (!IsWhiteSpace(cp.value)) break;
        begin += cp.length;
    }
    // The end of the last code point that is not white space.
    size_t end = begin;
    for (size_t i = begin; i < text.size();) {
        const CodePoint cp = Decode(text, i);
        i += cp.length;
        if (!IsWhiteSpace(cp.value)) end = i;
    }
    return text.substr(begin, end - begin);
}

std::string UnicodeText::FileNameKey(std::string_view text) {
    utf8proc_uint8_t* mapped = nullptr;
    auto n = utf8proc_map(
        reinterpret_cast<const utf8proc_uint8_t*>(text.data()), static_cast<utf8proc_ssize_t>(text.size()),
        &mapped, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_CASEFOLD));
    std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owned(mapped, &std::free);
    if (n < 0) return ToLower(text); // not valid UTF-8
    return std::string(reinterpret_cast<const char*>(mapped), static_cast<size_t>(n));
}

} // namespace engine
