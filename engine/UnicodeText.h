// Lower-casing and trimming of UTF-8 text over Unicode (by utf8proc's character tables): the one
// rule for case-insensitive asset paths, in bundles and the built-in store as in the asset list's
// keys and lookups, which the content packer's checks use too so that what it accepts is what the
// bundle manager and the bundles tell apart.
//
// - ToLower maps every code point to its simple lower-case form ("Ä" -> "ä"); the length in code
//   points never changes.
// - Trim drops white space from both ends: the Unicode separators (the space, the no-break space,
//   the em space and the other space separators, the line and paragraph separators) and the
//   controls tab, line feed, vertical tab, form feed, carriage return and next line.
// - FileNameKey is the form under which a case-insensitive file system may take two names for one:
//   composed (NFC) and case-folded ("UI" and "ui", "Straße" and "STRASSE").
// Bytes that are not valid UTF-8 are kept as they are (ToLower, Trim) or compared as they are
// (FileNameKey), so text in another encoding still gives stable keys.
#pragma once

#include <string>
#include <string_view>

namespace engine {

class UnicodeText {
public:
    static std::string ToLower(std::string_view text);
    static std::string_view Trim(std::string_view text);
    static std::string FileNameKey(std::string_view text);
};

} // namespace engine
