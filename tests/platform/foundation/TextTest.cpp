#include <gtest/gtest.h>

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
