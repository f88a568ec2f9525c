/*
 * Converts bytes to base64 text and back by shifting bits through an integer. Encoding packs three
 * bytes into 24 bits and writes four digits, each through one helper that also breaks lines;
 * decoding gathers six bits per digit and releases a byte once eight are there. The digit tables
 * used for writing and base64DigitValue() used for reading must agree, or text would not survive a
 * round trip.
 */
#include "platform/foundation/Base64.h"

namespace foundation {
namespace {

constexpr char kBase64StandardDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kBase64UrlDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// The value of a base64 digit in `alphabet`, or -1.
int base64DigitValue(char c, Base64Alphabet alphabet) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    // Either makes both flags true, so "+" and "-" both read as 62.
    const bool standard = alphabet != Base64Alphabet::UrlSafe;
    const bool urlSafe = alphabet != Base64Alphabet::Standard;
    if ((standard && c == '+') || (urlSafe && c == '-')) return 62;
    if ((standard && c == '/') || (urlSafe && c == '_')) return 63;
    return -1;
}

}  // namespace

std::string base64Encode(std::string_view bytes, const Base64Encoding& how) {
    const char* digits = how.alphabet == Base64Alphabet::UrlSafe ? kBase64UrlDigits : kBase64StandardDigits;
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4 + (how.lineLength ? bytes.size() / how.lineLength * 2 + 2 : 0));
    std::size_t lineUsed = 0;
    auto put = [&](char c) {
        out += c;
        if (how.lineLength && ++lineUsed == how.lineLength) {
            out += "\r\n";
            lineUsed = 0;
        }
    };
    // Through unsigned char, because a negative char would sign-extend and spoil the bits of its
    // neighbours in v.
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned v = (b(i) << 16) | (b(i + 1) << 8) | b(i + 2);
        for (int shift = 18; shift >= 0; shift -= 6) put(digits[(v >> shift) & 63]);
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // The missing bytes count as zero bits. One byte, "M" (77), gives the digits 19 and 16,
        // "TQ", then two "="; two bytes give three digits and one "=".
        const unsigned v = (b(i) << 16) | (rest == 2 ? b(i + 1) << 8 : 0u);
        put(digits[(v >> 18) & 63]);
        put(digits[(v >> 12) & 63]);
        if (rest == 2) put(digits[(v >> 6) & 63]);
        if (how.padded)
            for (std::size_t k = rest; k < 3; ++k) put('=');
    }
    // lineUsed is 0 after a full line, which already has its CRLF, and whenever lineLength is 0.
    if (lineUsed) out += "\r\n";
    return out;
}

std::optional<std::string> base64Decode(std::string_view text, const Base64Decoding& how) {
    std::string out;
    out.reserve(text.size() / 4 * 3 + 2);
    unsigned acc = 0;
    int bits = 0;
    std::size_t digits = 0;
    bool padded = false;
    for (char c : text) {
        // Tested before the padding rule, so a skipped line break may also follow the "=" in
        // strict reading.
        if (how.skipped.find(c) != std::string_view::npos) continue;
        if (c == '=') {
            if (!how.strict) break;
            padded = true;
            continue;
        }
        const int v = padded ? -1 : base64DigitValue(c, how.alphabet);
        if (v < 0) return std::nullopt;
        ++digits;
        // acc is never cleared: used bits move up and fall off the top, and the mask below picks
        // out the wanted byte.
        acc = (acc << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xff);
        }
    }
    // One digit beyond a group of four holds six bits, too few for a byte.
    if (how.strict && digits % 4 == 1) return std::nullopt;
    return out;
}

}  // namespace foundation
