#pragma once

// Base64 (RFC 4648) in the forms the app writes and reads: the standard and
// the URL-safe alphabet, with or without padding, on one line or in MIME
// lines. Any thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace foundation {

enum class Base64Alphabet {
    Standard,  // "+" and "/" for 62 and 63
    UrlSafe,   // "-" and "_" (RFC 4648 section 5)
    Either,    // reading only: both pairs
};

// How bytes are written.
struct Base64Encoding {
    Base64Alphabet alphabet = Base64Alphabet::Standard;
    bool padded = true;           // "=" up to a multiple of four characters
    std::size_t lineLength = 0;   // when not 0: CRLF after every `lineLength`
                                  // characters and after a shorter last line
};

// The URL-safe form without padding.
inline constexpr Base64Encoding kBase64Url{Base64Alphabet::UrlSafe, false, 0};
// A MIME body: standard, padded, lines of 76 characters ended by CRLF.
inline constexpr Base64Encoding kBase64Mime{Base64Alphabet::Standard, true, 76};

std::string base64Encode(std::string_view bytes, const Base64Encoding& how = {});

// How a text is read.
struct Base64Decoding {
    Base64Alphabet alphabet = Base64Alphabet::Either;
    // Characters passed over wherever they stand (line breaks, blanks).
    std::string_view skipped;
    // Strict: after a "=" only more "=" may follow, and a single character
    // left over after the last group of four fails. Lenient: reading ends
    // at the first "=" and a single left-over character gives no byte.
    bool strict = true;
};

// The bytes of `text`; none for a character outside the alphabet (and, when
// strict, for text after the padding or a left-over character).
std::optional<std::string> base64Decode(std::string_view text, const Base64Decoding& how = {});

}  // namespace foundation
