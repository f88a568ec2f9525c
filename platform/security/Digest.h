#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace security {

using Sha1Digest = std::array<std::uint8_t, 20>;
using Md5Digest = std::array<std::uint8_t, 16>;
using Sha256Digest = std::array<std::uint8_t, 32>;

// Digests of raw bytes (text is taken as its bytes).
Sha1Digest sha1(std::string_view bytes);
Md5Digest md5(std::string_view bytes);
Sha256Digest sha256(std::string_view bytes);
Sha1Digest hmacSha1(std::string_view key, std::string_view bytes);
Sha256Digest hmacSha256(std::string_view key, std::string_view bytes);

// SHA-1 of a whole file, read in chunks; none when the file cannot be read.
std::optional<Sha1Digest> sha1OfFile(const std::string& path);

// The usual text forms: lower-case hex of the digest.
std::string sha1Hex(std::string_view bytes);
std::string md5Hex(std::string_view bytes);
std::string hmacSha1Hex(std::string_view key, std::string_view bytes);
std::string hmacSha256Hex(std::string_view key, std::string_view bytes);

// Cryptographically strong random bytes.
std::vector<std::uint8_t> randomBytes(size_t count);

}  // namespace security
