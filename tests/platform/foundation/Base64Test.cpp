/*
 * Checks base64Encode and base64Decode against tables of texts and expected results. An encoding
 * form chooses the alphabet, whether padding is written, and the line length; a decoding form
 * chooses the accepted alphabet, the characters to skip, and whether the reading is strict.
 * Decoding answers an optional, so a refused text differs from one that decodes to nothing.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/foundation/Base64.h"

using foundation::Base64Alphabet;
using foundation::Base64Decoding;
using foundation::Base64Encoding;

TEST(Base64, Forms) {
    // The last row reaches the two characters in which the alphabets differ: the bytes fb ff bf
    // split into the six-bit values 62, 63, 62, 63, which give +/+/ or -_-_.
    struct Case {
        std::string in, std, url;
    } cases[] = {
        {"", "", ""},
        {"f", "Zg==", "Zg"},
        {"fo", "Zm8=", "Zm8"},
        {"foo", "Zm9v", "Zm9v"},
        {"foob", "Zm9vYg==", "Zm9vYg"},
        {"\xfb\xff\xbf", "+/+/", "-_-_"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(foundation::base64Encode(c.in), c.std);
        EXPECT_EQ(foundation::base64Encode(c.in, foundation::kBase64Url), c.url);
        EXPECT_EQ(foundation::base64Decode(c.std), c.in);
        // The default decoding takes either alphabet and does without padding, so one call reads
        // both written forms.
        EXPECT_EQ(foundation::base64Decode(c.url), c.in);
    }
    EXPECT_EQ(foundation::base64Decode("Zm9v!"), std::nullopt);
    // One character carries six bits, too few for a byte.
    EXPECT_EQ(foundation::base64Decode("Z"), std::nullopt);
}

TEST(Base64, EncodingForms) {
    // 57 bytes are 19 groups of three, and each group becomes four characters: 19 * 4 = 76.
    const std::string bytes57(57, 'x');  // 76 characters exactly
    const std::string line76 = foundation::base64Encode(bytes57);
    ASSERT_EQ(line76.size(), 76u);
    struct Case {
        const char* label;
        std::string in;
        // The fields are the alphabet, whether to pad, and the characters per line, where 0 means
        // no line breaks. With lines of 3, "foobar" is first Zm9vYmFy and then cut into Zm9, vYm
        // and Fy, each followed by CRLF, the short last one too.
        Base64Encoding how;
        std::string out;
    } cases[] = {
        {"url-safe, padded", "\xfb\xff", {Base64Alphabet::UrlSafe, true, 0}, "-_8="},
        {"standard, unpadded", "\xfb\xff", {Base64Alphabet::Standard, false, 0}, "+/8"},
        {"MIME: nothing gives no line", "", foundation::kBase64Mime, ""},
        {"MIME: a short last line ends with CRLF", "foob", foundation::kBase64Mime, "Zm9vYg==\r\n"},
        {"MIME: a full line ends with one CRLF", bytes57, foundation::kBase64Mime, line76 + "\r\n"},
        {"MIME: 76 characters a line, padding counted", bytes57 + "f", foundation::kBase64Mime,
         line76 + "\r\nZg==\r\n"},
        {"short lines", "foobar", {Base64Alphabet::Standard, true, 3}, "Zm9\r\nvYm\r\nFy\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(foundation::base64Encode(c.in, c.how), c.out);
    }
}

// The readers' rules: the keychain's (the defaults), the property lists'
// (blanks anywhere, standard alphabet) and the ad answers' (lenient, line
// breaks skipped).
TEST(Base64, DecodingRules) {
    const Base64Decoding strictEither{};
    // The second field lists the characters to skip, and the third turns strictness on. Strict
    // reading refuses a left-over character and text after the padding. Lenient reading drops the
    // first and stops before the second, yet still refuses a foreign character that comes before
    // the padding.
    const Base64Decoding plist{Base64Alphabet::Standard, " \t\r\n", true};
    const Base64Decoding lenient{Base64Alphabet::Standard, "\r\n", false};
    const std::optional<std::string> none;
    struct Case {
        const char* label;
        std::string text;
        Base64Decoding how;
        std::optional<std::string> bytes;
    } cases[] = {
        {"padding may be left out", "Zm8", strictEither, "fo"},
        {"any count of padding at the end", "Zg=====", strictEither, "f"},
        {"text after the padding", "Zg==Zg", strictEither, none},
        {"a single left-over character", "Zm9vY", strictEither, none},
        {"a line break where none is skipped", "Zm9v\nYg==", strictEither, none},
        {"either alphabet", "+/-_", strictEither, "\xfb\xff\xbf"},
        {"only the URL-safe alphabet", "+/+/", {Base64Alphabet::UrlSafe, "", true}, none},
        {"blanks anywhere", " Zm9v\tYg\r\n= =\n", plist, "foob"},
        {"blanks between padding and text", "Zg= =Zg", plist, none},
        {"only the standard alphabet", "-_-_", plist, none},
        {"a single left-over character among blanks", "Zm9v Y ", plist, none},
        {"lenient: reading ends at the padding", "Zg==!!", lenient, "f"},
        {"lenient: a left-over character gives nothing", "Zm9vY", lenient, "foo"},
        {"lenient: line breaks skipped", "Zm9v\r\nYg==", lenient, "foob"},
        {"lenient: a blank is a stranger", "Zm9v Yg==", lenient, none},
        {"lenient: a stranger before the padding", "ab$d", lenient, none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(foundation::base64Decode(c.text, c.how), c.bytes);
    }
}
