#include "KxMarketing/Utils/NSData_KxHexAdditions.h"

std::string NSData_KxHexAdditions::stringWithHexBytes(std::string_view bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0x0f]);
    }
    return out;
}

std::string NSData_KxHexAdditions::stringWithHexBytes(const std::vector<std::uint8_t>& bytes) {
    return stringWithHexBytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}
