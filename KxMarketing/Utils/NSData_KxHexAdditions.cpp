/*
 * Turns raw bytes into upper-case hex; both overloads use the same encoder, so equal bytes give
 * equal text.
 */
#include "KxMarketing/Utils/NSData_KxHexAdditions.h"

#include "platform/foundation/Hex.h"

std::string NSData_KxHexAdditions::stringWithHexBytes(std::string_view bytes) {
    return foundation::hexEncode(bytes, foundation::HexLetters::Upper);
}

std::string NSData_KxHexAdditions::stringWithHexBytes(const std::vector<std::uint8_t>& bytes) {
    return foundation::hexEncode(bytes.data(), bytes.size(), foundation::HexLetters::Upper);
}
