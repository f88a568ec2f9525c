#pragma once

// Percent-encoding ("%" and two upper-case hex digits a byte) for URL parts,
// file names and link headers: one encoder, told which bytes it keeps, and
// the decoding back. Any thread.

#include <bitset>
#include <optional>
#include <string>
#include <string_view>

namespace foundation {

// The bytes an encoder leaves as they are.
class ByteSet {
public:
    ByteSet() = default;
    // The bytes from `first` to `last`, both included.
    static ByteSet range(unsigned char first, unsigned char last);
    // A-Z, a-z and 0-9.
    static ByteSet alphanumeric();
    // RFC 3986's unreserved characters: A-Z a-z 0-9 "-" "." "_" "~".
    static ByteSet unreserved();

    ByteSet with(std::string_view chars) const;
    ByteSet without(std::string_view chars) const;
    bool contains(unsigned char byte) const { return bits_.test(byte); }

private:
    // This set with `chars` kept or not.
    ByteSet withBytes(std::string_view chars, bool kept) const;
    std::bitset<256> bits_;
};

// `text` with every byte outside `keep` written as "%XX".
std::string percentEncode(std::string_view text, const ByteSet& keep);

// What decoding makes of a "%" that starts no escape (no two hex digits
// after it).
enum class PercentDecoding {
    Lenient,     // the "%" stays as it is; decoding never fails
    Strict,      // none
    StrictUtf8,  // none, and none when the decoded bytes are not UTF-8
};

// `text` with every "%XX" replaced by its byte.
std::optional<std::string> percentDecode(std::string_view text, PercentDecoding rule = PercentDecoding::Lenient);

// The value of a hex digit (either case), or -1.
int hexValue(char c);

}  // namespace foundation
