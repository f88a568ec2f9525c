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

// True when the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool isValidUtf8(std::string_view bytes);

// Every "%XX" replaced by its byte. None for a "%" without two hex digits
// after it, or when the result is not UTF-8.
std::optional<std::string> percentDecode(std::string_view text);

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

std::string toLower(std::string_view text);

}  // namespace kxtext
