#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace security {

// RFC 4648 base64 with padding ("+" and "/").
std::string base64Encode(std::string_view bytes);
// Accepts padded or unpadded input of either alphabet; none for other bytes.
std::optional<std::string> base64Decode(std::string_view text);
// RFC 4648 section 5: "-" and "_" in place of "+" and "/", no padding.
std::string base64UrlEncode(std::string_view bytes);

}  // namespace security
