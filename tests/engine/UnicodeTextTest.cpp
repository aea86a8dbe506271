#include "engine/UnicodeText.h"

#include <gtest/gtest.h>

namespace {

using engine::UnicodeText;

TEST(UnicodeTextTest, ToLowerMapsEveryCodePoint) {
    const std::pair<std::string, std::string> cases[] = {
        {"Assets/UI/Main.PNG", "assets/ui/main.png"},
        {"\xC3\x84rger \xC3\x96L \xC3\x9C", "\xC3\xA4rger \xC3\xB6l \xC3\xBC"}, // Ärger ÖL Ü
        {"\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91", "\xCF\x83\xCE\xBF\xCF\x86\xCE\xB9\xCE\xB1"}, // ΣΟΦΙΑ
        {"\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0",
         "\xD0\xBC\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0"},     // Москва
        {"\xE8\xB5\x84\xE6\xBA\x90", "\xE8\xB5\x84\xE6\xBA\x90"}, // no case
        {"Stra\xC3\x9F"
         "e",
         "stra\xC3\x9F"
         "e"}, // no expansion
        {"A\xFF"
         "B\xC3",
         "a\xFF"
         "b\xC3"}, // invalid bytes stay
        {std::string("A\0B", 3), std::string("a\0b", 3)},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(UnicodeText::ToLower(in), out) << in;
}

TEST(UnicodeTextTest, TrimDropsUnicodeWhiteSpaceAtBothEnds) {
    const std::pair<std::string, std::string> cases[] = {
        {"  a b \t\r\n", "a b"},
        {"\xC2\xA0"
         "a\xC2\xA0"
         "b\xC2\xA0",
         "a\xC2\xA0"
         "b"}, // no-break spaces
        {"\xE2\x80\x83\xE3\x80\x80"
         "x\xE2\x80\xA8",
         "x"}, // em space, ideographic space, line separator
        {"\xC2\x85\x0B\x0C"
         "x",
         "x"}, // next line, vertical tab, form feed
        {"\xE2\x80\x8B"
         "x",
         "\xE2\x80\x8B"
         "x"}, // a zero-width space is no white space
        {"\xEF\xBB\xBF"
         "x",
         "\xEF\xBB\xBF"
         "x"}, // neither is a byte-order mark
        {" \xFF ", "\xFF"},
        {" \xC2\xA0 ", ""},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(UnicodeText::Trim(in), out) << in;
}

TEST(UnicodeTextTest, FileNameKeyJoinsNamesACaseInsensitiveFileSystemJoins) {
    EXPECT_EQ(UnicodeText::FileNameKey("UI"), UnicodeText::FileNameKey("ui"));
    EXPECT_EQ(UnicodeText::FileNameKey("\xC3\x84"), UnicodeText::FileNameKey("\xC3\xA4")); // Ä, ä
    EXPECT_EQ(UnicodeText::FileNameKey("\xC3\xA4"),
              UnicodeText::FileNameKey("a\xCC\x88")); // ä, a + diaeresis
    EXPECT_EQ(UnicodeText::FileNameKey("Stra\xC3\x9F"
                                       "e"),
              UnicodeText::FileNameKey("STRASSE"));
    EXPECT_NE(UnicodeText::FileNameKey("ui"), UnicodeText::FileNameKey("u1"));
    EXPECT_EQ(UnicodeText::FileNameKey("A\xFF"), "a\xFF") << "invalid UTF-8 is compared as it is";
}

} // namespace
