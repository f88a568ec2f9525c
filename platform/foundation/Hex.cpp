/*
 * Looks up hex digits in a sixteen-character table, by half byte for encoding and by random number
 * for names.
 */
#include "platform/foundation/Hex.h"

#include <random>

namespace foundation {

namespace {

const char* hexDigits(HexLetters letters) {
    return letters == HexLetters::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
}

}  // namespace

std::string hexEncode(const std::uint8_t* bytes, std::size_t length, HexLetters letters) {
    const char* digits = hexDigits(letters);
    std::string out;
    out.reserve(length * 2);
    for (std::size_t i = 0; i < length; ++i) {
        // High half first: 0x3f gives '3', then 'f'.
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 0x0f]);
    }
    return out;
}

std::string randomHex(std::size_t count) {
    const char* digits = hexDigits(HexLetters::Lower);
    std::random_device device;
    std::string out;
    out.reserve(count);
    // The device's range is a multiple of 16, so the remainder favours no digit.
    for (std::size_t i = 0; i < count; ++i) out.push_back(digits[device() % 16]);
    return out;
}

}  // namespace foundation
