#pragma once

// The parts of an absolute http(s) URL as the transfer library reads them:
// lower-case scheme and host, the port (the scheme's default when none is
// written), path and query. For judging where a URL leads (same origin,
// https, loopback) with the same parser that loads it. Any thread.

#include <optional>
#include <string>
#include <string_view>

namespace net {

// The pieces of any absolute URL "scheme://user@host:port/path?query#frag"
// as written: any scheme, nothing lower-cased, decoded or defaulted; for
// links the app reads itself (its own scheme's, hosts as configured).
struct WrittenURLParts {
    bool valid = false;  // a scheme and "://" were found, no control character
    std::string scheme;  // as written
    std::string host;    // as written, without user info, port or brackets
    std::string port;    // digits, may be empty
    std::string path;    // from the first "/" after the host, may be empty
    std::optional<std::string> query;
};

struct URLParts {
    std::string scheme;  // "http" or "https"
    std::string host;    // lower case, without brackets
    int port = 0;        // the written port, else 80 or 443
    std::string path;    // "/" when none is written
    std::string query;   // without "?", "" when none

    // None for anything but a well-formed http or https URL (control
    // characters included).
    static std::optional<URLParts> parse(const std::string& url);
    // Any absolute URL split as written (not valid with a NUL, another
    // control character or DEL, or a port that is not digits).
    static WrittenURLParts asWritten(std::string_view url);

    // The scheme of any URL in lower case: a letter, then letters, digits,
    // "+", "-" or ".", before the first ":"; none otherwise.
    static std::optional<std::string> schemeOf(std::string_view url);
    // The URL cut before its query and fragment (the first "?" or "#"),
    // which may carry tokens.
    static std::string withoutQuery(std::string_view url);

    // Scheme, host and port all equal.
    bool sameOrigin(const URLParts& other) const {
        return scheme == other.scheme && host == other.host && port == other.port;
    }
    // 127.0.0.0/8, ::1 or "localhost".
    bool isLoopback() const;
    // https, or any scheme on a loopback host: fit to carry a secret.
    bool isSecureOrLoopback() const { return scheme == "https" || isLoopback(); }
};

}  // namespace net
