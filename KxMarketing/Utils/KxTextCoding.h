#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Text helpers shared by the URL and query classes (URLs themselves are
// split by net::URLParts).
namespace kxtext {

// Splits at every `sep`, keeping empty pieces: "" gives one empty piece,
// "a&" gives "a" and "".
std::vector<std::string> split(std::string_view text, char sep);

// The last component of a path, ignoring trailing slashes ("/a/b/" -> "b").
std::string lastPathComponent(std::string_view path);

}  // namespace kxtext
