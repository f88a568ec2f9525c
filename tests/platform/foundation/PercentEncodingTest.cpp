/*
 * Checks percent encoding against tables of kept byte sets, and decoding both in its default form,
 * which passes malformed escapes through, and under explicit rules that may refuse the text. Each
 * encoding row is also decoded again, so the two directions are held to be inverses.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/foundation/PercentEncoding.h"

using foundation::ByteSet;

TEST(PercentEncoding, EncodesEveryByteOutsideTheKeptSetWithUpperCaseHex) {
    struct Case {
        const char* label;
        std::string text;
        ByteSet keep;
        std::string encoded;
    };
    // The second row passes its length, 4, because a plain literal would end at the zero byte and
    // lose the 0x7F after it.
    const Case cases[] = {
        {"unreserved", "a-b._~Z9 /?&=%", ByteSet::unreserved(), "a-b._~Z9%20%2F%3F%26%3D%25"},
        {"bytes beyond ASCII and controls", std::string("\xC3\xA9\x00\x7F", 4), ByteSet::unreserved(),
         "%C3%A9%00%7F"},
        {"extra kept characters", "a@b,c d", ByteSet::unreserved().with("@,"), "a@b,c%20d"},
        {"characters taken out", "a~b_c", ByteSet::unreserved().without("~"), "a%7Eb_c"},
        {"a range", "a b\"c#", ByteSet::range(0x21, 0x7e).without("\"#"), "a%20b%22c%23"},
        {"nothing kept", "ab", ByteSet(), "%61%62"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(foundation::percentEncode(c.text, c.keep), c.encoded);
        EXPECT_EQ(foundation::percentDecode(c.encoded), c.text) << "decoding gives the text back";
    }
}

TEST(PercentEncoding, DecodingLeavesAPercentThatStartsNoEscape) {
    EXPECT_EQ(foundation::percentDecode("100%"), "100%");
    EXPECT_EQ(foundation::percentDecode("%4"), "%4");
    EXPECT_EQ(foundation::percentDecode("%zz%41%4a%4A"), "%zzAJJ");
    // The first percent is followed by "%4", which is no pair of hex digits, so it stays; decoding
    // resumes at the very next character and turns "%41" into "A".
    EXPECT_EQ(foundation::percentDecode("%%41"), "%A");
}

TEST(PercentEncoding, HexValues) {
    EXPECT_EQ(foundation::hexValue('0'), 0);
    EXPECT_EQ(foundation::hexValue('9'), 9);
    EXPECT_EQ(foundation::hexValue('a'), 10);
    EXPECT_EQ(foundation::hexValue('F'), 15);
    EXPECT_EQ(foundation::hexValue('g'), -1);
    EXPECT_EQ(foundation::hexValue('%'), -1);
}

TEST(PercentEncoding, DecodingRules) {
    using foundation::PercentDecoding;
    // A refused text yields no value at all, which differs from an empty string.
    const std::optional<std::string> none;
    struct Case {
        const char* text;
        PercentDecoding rule;
        std::optional<std::string> decoded;
    } cases[] = {
        {"a%20b%2Bc", PercentDecoding::Strict, "a b+c"},
        {"100%", PercentDecoding::Strict, none},
        {"%4", PercentDecoding::Strict, none},
        {"%zz", PercentDecoding::Strict, none},
        {"%FF", PercentDecoding::Strict, "\xFF"},
        {"%FF", PercentDecoding::StrictUtf8, none},
        {"%C3%A9", PercentDecoding::StrictUtf8, "\xC3\xA9"},
        {"%C3", PercentDecoding::StrictUtf8, none},
        {"100%", PercentDecoding::StrictUtf8, none},
        {"%FF%", PercentDecoding::Lenient, "\xFF%"},
    };
    // "%FF" decodes under Strict to one byte, but StrictUtf8 refuses it since 0xFF never occurs in
    // UTF-8; "%C3" fails there as a lead byte without its continuation.
    for (const auto& c : cases) EXPECT_EQ(foundation::percentDecode(c.text, c.rule), c.decoded) << c.text;
}
