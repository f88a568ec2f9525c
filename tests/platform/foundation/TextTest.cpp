#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "platform/foundation/Text.h"

TEST(Text, AsciiLowerLeavesOtherBytes) {
    EXPECT_EQ(foundation::asciiLower("HTTPS://Host.Example/PATH"), "https://host.example/path");
    EXPECT_EQ(foundation::asciiLower("\xC3\x89T\xC3\xA9 @[`{"), "\xC3\x89t\xC3\xA9 @[`{");
}

TEST(Text, Trimmed) {
    struct Case {
        const char* text;
        const char* blanks;
        const char* trimmed;
    };
    const Case cases[] = {
        {"  a b \t\r\n", " \t\n\r", "a b"},
        {" \t\r\n", " \t\n\r", ""},
        {"", " \t", ""},
        {"\n name=value \t", " \t", "\n name=value"},
        {"x", " \t", "x"},
    };
    for (const auto& c : cases) EXPECT_EQ(foundation::trimmed(c.text, c.blanks), c.trimmed) << c.text;
    EXPECT_EQ(foundation::trimmed("\r\n<x/> \t"), "<x/>") << "line ends and blanks by default";
}

TEST(Text, ValidUtf8) {
    struct Case {
        std::string bytes;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain", true},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x90\xB1", true},
        {"\xC3", false},              // cut short
        {"\xC0\xAF", false},          // overlong
        {"\xE0\x80\xAF", false},      // overlong
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\xFF", false},
        {"\xC3\x28", false},          // no continuation byte
    };
    for (const auto& c : cases) EXPECT_EQ(foundation::isValidUtf8(c.bytes), c.valid) << c.bytes;
}

// Characters of UTF-8 text as the text fields, the rate dialog, the
// sharing views and the string helpers count and cut them: a broken byte
// is a character of its own.
TEST(Text, Utf8CountingAndCutting) {
    struct Case {
        std::string text;
        std::size_t length;      // characters
        std::size_t firstTwo;    // bytes of the first two characters
        std::size_t withinFour;  // bytes of the longest start within 4 bytes
        std::size_t last;        // bytes of the last character
    } cases[] = {
        {"", 0, 0, 0, 0},
        {"plain", 5, 2, 4, 1},
        {"\xC3\xA9t\xC3\xA9", 3, 3, 3, 2},                  // é t é
        {"\xE2\x82\xAC\xE2\x82\xAC", 2, 6, 3, 3},           // € €: the second does not fit in 4
        {"\xF0\x9F\x90\xB1x", 2, 5, 4, 1},                  // a cat and x
        {"a\xF0\x9F\x90\xB1", 2, 5, 1, 4},
        {"\x80\x80", 2, 2, 2, 1},                           // stray continuation bytes
        {"ab\xC3", 3, 2, 3, 1},                             // cut short
        {"\xC3(", 2, 2, 2, 1},                              // no continuation byte
        {"x\x80\x80\x80\x80", 5, 2, 4, 1},                  // more continuations than a character holds
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(foundation::utf8Length(c.text), c.length);
        EXPECT_EQ(foundation::utf8Prefix(c.text, 2), c.text.substr(0, c.firstTwo));
        EXPECT_EQ(foundation::utf8Prefix(c.text, 100), c.text);
        EXPECT_EQ(foundation::utf8PrefixWithinBytes(c.text, 4), c.text.substr(0, c.withinFour));
        EXPECT_EQ(foundation::utf8LastCharacterLength(c.text), c.last);
    }
    struct Read {
        std::string text;
        std::uint32_t codePoint;
        std::size_t length;
        bool valid;
    } reads[] = {
        {"A", 'A', 1, true},         {"\xC3\xA9", 0xE9, 2, true},  {"\xE2\x82\xAC", 0x20AC, 3, true},
        {"\xF0\x9F\x90\xB1", 0x1F431, 4, true}, {"\x80", 0x80, 1, false}, {"\xE2\x82", 0xE2, 1, false},
        {"\xFF", 0xFF, 1, false},
    };
    for (const auto& r : reads) {
        SCOPED_TRACE(r.text);
        const auto character = foundation::utf8CharacterAt(r.text, 0);
        EXPECT_EQ(character.codePoint, r.codePoint);
        EXPECT_EQ(character.length, r.length);
        EXPECT_EQ(character.valid, r.valid);
    }
}

TEST(Text, AsciiUpperLeavesOtherBytes) {
    EXPECT_EQ(foundation::asciiUpper("post Share it!"), "POST SHARE IT!");
    EXPECT_EQ(foundation::asciiUpper("\xC3\xA9t\xC3\xA9 @[`{"), "\xC3\xA9T\xC3\xA9 @[`{");
}

TEST(Text, EqualsIgnoringAsciiCase) {
    struct Case {
        std::string a, b;
        bool equal;
    } cases[] = {
        {"Accept-Encoding", "accept-encoding", true},
        {"HTTPS", "https", true},
        {"", "", true},
        {"info", "infos", false},
        {"@[", "`{", false},  // one bit apart, but no letters
        {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9", false},  // only ASCII letters fold
    };
    for (const auto& c : cases) {
        EXPECT_EQ(foundation::equalsIgnoringAsciiCase(c.a, c.b), c.equal) << c.a << " ~ " << c.b;
        EXPECT_EQ(foundation::equalsIgnoringAsciiCase(c.b, c.a), c.equal) << c.b << " ~ " << c.a;
    }
    EXPECT_TRUE(foundation::startsWithIgnoringAsciiCase("HTTPS://host/watch", "https"));
    EXPECT_TRUE(foundation::startsWithIgnoringAsciiCase("File:///tmp/a", "file://"));
    EXPECT_FALSE(foundation::startsWithIgnoringAsciiCase("http://host", "https"));
    EXPECT_FALSE(foundation::startsWithIgnoringAsciiCase("", "https"));
}

// The integer at the start of a text, in 32 and in 64 bits: the edges of both
// ranges, where a value one past them saturates and the most negative value
// is kept.
TEST(Text, LeadingInteger) {
    constexpr auto min32 = std::numeric_limits<std::int32_t>::min(), max32 = std::numeric_limits<std::int32_t>::max();
    constexpr auto min64 = std::numeric_limits<std::int64_t>::min(), max64 = std::numeric_limits<std::int64_t>::max();
    struct Case {
        std::string text;
        std::int32_t in32;
        std::int64_t in64;
    } cases[] = {
        {"42", 42, 42},
        {"  +42abc", 42, 42},
        {" \t\n\v\f\r-7 days", -7, -7},
        {"007", 7, 7},
        {"1e5", 1, 1},
        {"0x1A", 0, 0},
        {"", 0, 0},
        {"abc", 0, 0},
        {"+", 0, 0},
        {"- 5", 0, 0},
        {"\xC2\xA0" "5", 0, 0},  // a no-break space is no blank
        {"2147483647", max32, 2147483647},
        {"2147483648", max32, 2147483648},
        {"-2147483648", min32, -2147483648LL},
        {"-2147483649", min32, -2147483649LL},
        {"9223372036854775800", max32, 9223372036854775800LL},
        {"9223372036854775807", max32, max64},
        {"9223372036854775808", max32, max64},
        {"99999999999999999999999", max32, max64},
        {"-9223372036854775807", min32, -max64},
        {"-9223372036854775808", min32, min64},
        {"-9223372036854775809", min32, min64},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(foundation::leadingInteger<std::int32_t>(c.text), c.in32) << c.text;
        EXPECT_EQ(foundation::leadingInteger<std::int64_t>(c.text), c.in64) << c.text;
    }
}

// A decimal number written plainly and nothing else.
TEST(Text, DecimalNumber) {
    struct Case {
        std::string text;
        std::optional<double> value;
    } cases[] = {
        {"5", 5},        {"2.5", 2.5},    {"0.25", 0.25}, {".5", 0.5},     {"5.", 5},
        {"-1", -1},      {"007", 7},      {"86400", 86400},
        {"", {}},        {"0x10", {}},    {"1e1", {}},    {" 5", {}},      {"5 ", {}},
        {"+5", {}},      {"5s", {}},      {"inf", {}},    {"nan", {}},     {".", {}},
        {"-", {}},       {"1.2.3", {}},   {"--1", {}},    {"5,5", {}},     {std::string("5\0", 2), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(foundation::decimalNumber(c.text), c.value) << '"' << c.text << '"';
}

// The lines that name seconds: the shortest form for bounds and times a
// script wrote, two decimals for the run's clock.
TEST(Text, SecondsText) {
    EXPECT_EQ(foundation::secondsText(5), "5");
    EXPECT_EQ(foundation::secondsText(0.25), "0.25");
    EXPECT_EQ(foundation::secondsText(86400), "86400");
    EXPECT_EQ(foundation::secondsText(4, 2), "4.00");
    EXPECT_EQ(foundation::secondsText(12.345678, 2), "12.35");
    EXPECT_EQ(foundation::secondsText(-0.5, 2), "-0.50");
}
