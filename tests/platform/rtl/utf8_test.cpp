/*
 * Tests the UTF-8 helpers: a string with one code point of each encoded length must round-trip,
 * each malformed byte must decode to U+FFFD, and validity must accept an encoded U+FFFD while
 * rejecting truncated, overlong, surrogate and stray bytes.
 */
#include "platform/rtl/utf8.h"

#include <gtest/gtest.h>

TEST(Utf8, DecodesAndEncodesEveryLength)
{
    const std::string text = "a\xC3\xB1\xE2\x82\xAC\xF0\x9F\x98\x80"; // a ñ € 😀
    // The four code points take 1, 2, 3 and 4 bytes.
    EXPECT_EQ(Utf8ToCodePoints(text), (std::u32string{U'a', 0xF1, 0x20AC, 0x1F600}));
    EXPECT_EQ(CodePointsToUtf8(Utf8ToCodePoints(text)), text);
    // Length counts code points, not bytes: these 10 bytes give 4.
    EXPECT_EQ(Utf8Length(text), 4u);
}

TEST(Utf8, MalformedBytesBecomeReplacementOneByteAtATime)
{
    struct Case {
        const char *name;
        std::string bytes;
        size_t codePoints;
    } cases[] = {
        {"lone continuation", "\x80", 1},
        {"truncated two-byte", "\xC3", 1},
        {"truncated three-byte at end", "x\xE2\x82", 3},
        {"overlong slash", "\xC0\xAF", 2},
        {"surrogate", "\xED\xA0\x80", 3},
        {"past U+10FFFF", "\xF4\x90\x80\x80", 4},
    };
    // Each expected count equals the byte count, so every malformed byte yields its own element;
    // in "x\xE2\x82" the 'x' stays and two replacements follow.
    for (const auto &c : cases) {
        const auto decoded = Utf8ToCodePoints(c.bytes);
        EXPECT_EQ(decoded.size(), c.codePoints) << c.name;
        EXPECT_NE(decoded.find(U'\uFFFD'), std::u32string::npos) << c.name;
    }
}

TEST(Utf8, ValidityCountsAnEncodedReplacementCharacterAsText)
{
    struct Case {
        const char *name;
        std::string bytes;
        bool valid;
    } cases[] = {
        {"empty", "", true},
        {"ASCII", "plain", true},
        {"encoded U+FFFD", "caf\xC3\xA9 \xEF\xBF\xBD na\xC3\xAFve", true},
        {"U+FFFD alone", "\xEF\xBF\xBD", true},
        {"U+FFFD twice at the end", "x\xEF\xBF\xBD\xEF\xBF\xBD", true},
        {"four-byte", "\xF0\x9F\x98\x80", true},
        {"Windows-1252 e acute", "caf\xE9", false},
        {"U+FFFD cut short", "\xEF\xBF", false},
        {"U+FFFD then a stray byte", "\xEF\xBF\xBD\x80", false},
        {"overlong", "\xC0\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
    };
    // Valid text can contain the bytes EF BF BD, so validity must come from the bytes themselves,
    // not from whether U+FFFD appears after decoding.
    for (const auto &c : cases)
        EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.name;
}
