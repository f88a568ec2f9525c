#pragma once

// Hex text of raw bytes, two digits a byte and no separators (digests, device
// tokens, identifiers), and random hex digits for names that only need to
// differ (multipart boundaries, message ids). Any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace foundation {

enum class HexLetters { Lower, Upper };

std::string hexEncode(const std::uint8_t* bytes, std::size_t length, HexLetters letters = HexLetters::Lower);

inline std::string hexEncode(std::string_view bytes, HexLetters letters = HexLetters::Lower) {
    return hexEncode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), letters);
}

template <std::size_t N>
std::string hexEncode(const std::array<std::uint8_t, N>& bytes, HexLetters letters = HexLetters::Lower) {
    return hexEncode(bytes.data(), N, letters);
}

// `count` lower-case hex digits from the system's random device; not for
// secrets (those come from security::randomBytes).
std::string randomHex(std::size_t count);

}  // namespace foundation
