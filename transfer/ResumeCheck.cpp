#include "transfer/ResumeCheck.h"

#include <charconv>

namespace Tolvik {

namespace {

bool ParseNumber(const std::string& text, size_t from, size_t to, int64_t& out) {
    if (from >= to) return false;
    const char* first = text.data() + from;
    const char* last = text.data() + to;
    auto [end, ec] = std::from_chars(first, last, out);
    return ec == std::errc() && end == last && out >= 0;
}

} // namespace

std::string ResumeValidator(const std::string& etag, const std::string& lastModified) {
    // A weak ETag may not be used to ask for a part of a file.
    if (!etag.empty() && etag.rfind("W/", 0) != 0) return etag;
    return lastModified;
}

std::string RefusalOf(long status, int64_t from, int64_t totalSize, const std::string& contentRange,
                      const std::string& etag, const std::string& validator) {
    if (status == 200) return "";
    if (status != 206) return "the server answered " + std::to_string(status);
    // "bytes first-last/length". A last byte past the end (some servers echo the end asked for)
    // does no harm: the body is never written past the record's size.
    const std::string prefix = "bytes ";
    size_t dash = contentRange.find('-');
    size_t slash = contentRange.find('/');
    int64_t first = 0, last = 0, length = 0;
    if (contentRange.rfind(prefix, 0) != 0 || dash == std::string::npos || slash == std::string::npos ||
        dash > slash || !ParseNumber(contentRange, prefix.size(), dash, first) ||
        !ParseNumber(contentRange, dash + 1, slash, last) ||
        !ParseNumber(contentRange, slash + 1, contentRange.size(), length) || last < first)
        return "the server answered 206 with the range '" + contentRange + "'";
    if (first != from)
        return "the server answered 206 from byte " + std::to_string(first) + " to a request from byte " +
               std::to_string(from);
    if (length != totalSize)
        return "the server answered 206 for a file of " + std::to_string(length) + " bytes, not " +
               std::to_string(totalSize);
    // A server that ignores If-Range still names the file it serves.
    if (!etag.empty() && !validator.empty() && validator.front() == '"' && etag != validator)
        return "the server answered 206 for another version of the file (" + etag + ")";
    return "";
}

} // namespace Tolvik
