#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The upper-case hex form of raw bytes (the device token is sent so).
class NSData_KxHexAdditions {
public:
    // Two upper-case hex digits ("%02X") per byte, no separators.
    static std::string stringWithHexBytes(std::string_view bytes);
    static std::string stringWithHexBytes(const std::vector<std::uint8_t>& bytes);
};
