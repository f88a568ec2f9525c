/*
 * Converts between raw bytes and "%XX" escapes, one byte at a time. A ByteSet is a 256-bit table
 * telling the encoder which bytes to copy unchanged, and its builders return new sets. Decoding
 * applies the caller's rule to malformed escapes.
 */
#include "platform/foundation/PercentEncoding.h"

#include "platform/foundation/Hex.h"
#include "platform/foundation/Text.h"

namespace foundation {

ByteSet ByteSet::range(unsigned char first, unsigned char last) {
    ByteSet set;
    // The counter is wider than a byte, so a `last` of 255 still ends the loop instead of wrapping
    // to 0.
    for (unsigned b = first; b <= last; ++b) set.bits_.set(b);
    return set;
}

ByteSet ByteSet::alphanumeric() {
    ByteSet set = range('A', 'Z');
    set.bits_ |= range('a', 'z').bits_ | range('0', '9').bits_;
    return set;
}

ByteSet ByteSet::unreserved() { return alphanumeric().with("-._~"); }

ByteSet ByteSet::with(std::string_view chars) const { return withBytes(chars, true); }

ByteSet ByteSet::without(std::string_view chars) const { return withBytes(chars, false); }

ByteSet ByteSet::withBytes(std::string_view chars, bool kept) const {
    ByteSet set = *this;
    for (char c : chars) set.bits_.set(static_cast<unsigned char>(c), kept);
    return set;
}

std::string percentEncode(std::string_view text, const ByteSet& keep) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (keep.contains(c))
            out.push_back(ch);
        else
            out += "%" + hexEncode(&c, 1, HexLetters::Upper);
    }
    return out;
}

std::optional<std::string> percentDecode(std::string_view text, PercentDecoding rule) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text: "%4" has size 2, so at i = 0 the test 2 < 2 fails
        // and hi is -1.
        const int hi = text[i] == '%' && i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
        const int lo = hi >= 0 ? hexValue(text[i + 2]) : -1;
        if (lo >= 0) {
            // For "%41", hi is 4 and lo is 1, giving 65, the letter A.
            out.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else if (text[i] == '%' && rule != PercentDecoding::Lenient) {
            return std::nullopt;
        } else {
            out.push_back(text[i]);
        }
    }
    // Checked on the whole result, since one character may span several escapes.
    if (rule == PercentDecoding::StrictUtf8 && !isValidUtf8(out)) return std::nullopt;
    return out;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace foundation
