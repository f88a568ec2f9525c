#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Text helpers shared by the URL and query classes.
namespace kxtext {

// Splits at every `sep`, keeping empty pieces: "" gives one empty piece,
// "a&" gives "a" and "".
std::vector<std::string> split(std::string_view text, char sep);

// The pieces of an absolute URL "scheme://user@host:port/path?query#frag".
// A text holding a NUL, another control character or DEL is no URL.
struct UrlParts {
    bool valid = false;     // a scheme and "://" were found, no control character
    std::string scheme;     // as written
    std::string host;       // as written, without user info, port or brackets
    std::string port;       // digits, may be empty
    std::string path;       // from the first "/" after the host, may be empty
    std::optional<std::string> query;
};
UrlParts parseUrl(std::string_view url);

// The last component of a path, ignoring trailing slashes ("/a/b/" -> "b").
std::string lastPathComponent(std::string_view path);

}  // namespace kxtext
