#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace net {

// Header fields in arrival order; names compare without regard to case.
class HeaderFields {
public:
    using Field = std::pair<std::string, std::string>;

    // The first value of `name`, none when absent.
    std::optional<std::string> value(const std::string& name) const;
    bool has(const std::string& name) const { return value(name).has_value(); }
    // Replaces every field of `name` by one with `value`.
    void set(const std::string& name, const std::string& value);
    void add(const std::string& name, const std::string& value);
    void remove(const std::string& name);
    // Appends to the value of the last field (folded header lines).
    void appendToLast(const std::string& more) {
        if (!fields_.empty()) fields_.back().second += more;
    }
    const std::vector<Field>& fields() const { return fields_; }
    bool empty() const { return fields_.empty(); }

private:
    std::vector<Field> fields_;
};

// True when `url` holds a NUL, another C0 control character or DEL. The
// transfer library reads a URL as a C string (it stops at a NUL) while the
// code that judges a URL (its host, its scheme) reads the whole text, so such
// a URL is never loaded: both must see the same URL.
bool hasControlCharacters(std::string_view url);

// What to load: the URL, the method, header fields, an optional body and the
// idle time-out (seconds without any answer from the server).
struct URLRequest {
    std::string url;
    std::string method = "GET";
    HeaderFields headers{};
    std::optional<std::string> body{};
    double timeoutInterval = 60.0;
    // 0: the default policy. The loader keeps no cache, so every policy loads
    // from the network.
    std::uint32_t cachePolicy = 0;
};

// The head of an HTTP answer.
struct URLResponse {
    std::string url;
    int statusCode = 0;
    HeaderFields headers;
    // From Content-Length; -1 when unknown (no length, or a body that the
    // loader decodes from a content encoding).
    std::int64_t expectedContentLength = -1;
};

}  // namespace net
