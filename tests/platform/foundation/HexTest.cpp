/*
 * Checks that hex encoding gives two digits per byte, in lower case unless upper is asked for, and
 * that random hex has the requested length and alphabet.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "platform/foundation/Hex.h"

using foundation::HexLetters;

TEST(Hex, TwoDigitsAByteInEitherCase) {
    struct Case {
        // Held as std::string so a zero byte can be data: the explicit length 1 keeps "\x00",
        // which a bare literal would turn into an empty string.
        std::string bytes;
        const char* lower;
        const char* upper;
    } cases[] = {
        {"", "", ""},
        {std::string("\x00", 1), "00", "00"},
        {"\x0a\xff", "0aff", "0AFF"},
        {"\x01\x23\x45\x67\x89\xab\xcd\xef", "0123456789abcdef", "0123456789ABCDEF"},
        {"\x80\x7f\x10", "807f10", "807F10"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(foundation::hexEncode(c.bytes), c.lower) << c.lower;
        EXPECT_EQ(foundation::hexEncode(c.bytes, HexLetters::Upper), c.upper) << c.upper;
    }
    const std::array<std::uint8_t, 3> digest = {0xde, 0xad, 0x01};
    EXPECT_EQ(foundation::hexEncode(digest), "dead01");
    // Length 2 stops before the 0x01, so the result is DEAD and not DEAD01.
    EXPECT_EQ(foundation::hexEncode(digest.data(), 2, HexLetters::Upper), "DEAD");
}

TEST(Hex, RandomHexIsLowerCaseDigitsThatDiffer) {
    const std::string a = foundation::randomHex(24), b = foundation::randomHex(24);
    EXPECT_EQ(a.size(), 24u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos) << a;
    EXPECT_NE(a, b) << "96 random bits twice";
    EXPECT_EQ(foundation::randomHex(0), "");
}
