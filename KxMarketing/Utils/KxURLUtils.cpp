/*
 * Takes URLs apart and builds them mostly as plain text, reads and writes their query strings, and
 * computes SHA-1 hashes. Query building and reading share one pair of percent-coding methods. The
 * store link lookup draws on these parts: it reads the query, checks the scheme and host, and then
 * takes a numeric identifier from the path or the query.
 */
#include "KxMarketing/Utils/KxURLUtils.h"

#include <cstdio>

#include "KxMarketing/Utils/KxTextCoding.h"
#include "platform/foundation/Hex.h"
#include "platform/foundation/PercentEncoding.h"
#include "platform/foundation/Text.h"
#include "platform/net/URLParts.h"
#include "platform/security/Digest.h"

namespace {

// The text form of a query value: texts as they are, numbers in decimal,
// booleans as 1 or 0.
std::string queryText(const nlohmann::json& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::string: return value.get<std::string>();
    case nlohmann::json::value_t::boolean: return value.get<bool>() ? "1" : "0";
    // Other values appear as their JSON text: 1.5 as "1.5", null as "null".
    default: return value.dump();
    }
}

// Whether `host` is `storeHost` or a subdomain of it ("eu." before it), case
// ignored: a host that merely ends with the name ("evil" before it) is
// another site.
bool isStoreHost(const std::string& host, std::string_view storeHost) {
    // Only host is lowered here, so storeHost has to be given in lower case.
    std::string h = foundation::asciiLower(host);
    if (!h.empty() && h.back() == '.') h.pop_back();  // the same host, written fully qualified
    if (h == storeHost) return true;
    // The length test demands at least one character before the dot. With "s.example" as the store
    // host, "eu.s.example" passes because index 2 holds the dot, while "evils.example" has an "l"
    // at index 3 and fails.
    return h.size() > storeHost.size() + 1 && h.compare(h.size() - storeHost.size(), storeHost.size(), storeHost) == 0 &&
           h[h.size() - storeHost.size() - 1] == '.';
}

bool allDigits(const std::string& text) {
    // An empty text is refused, which is how a store link without an identifier ends up as none.
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

std::string KxURLUtils::replaceLastPathComponentInUrl(const std::string& url, const std::string& component) {
    // Everything up to and including the last slash stays: "x/y/a.png" with "b.png" gives
    // "x/y/b.png". Text without a slash comes back unchanged.
    auto slash = url.rfind('/');
    if (slash == std::string::npos) return url;
    return url.substr(0, slash + 1) + component;
}

std::string KxURLUtils::getUrlWithoutParams(const std::string& url) {
    auto q = url.find('?');
    return q == std::string::npos ? url : url.substr(0, q);
}

// Tells a missing query from an empty one: "p" gives none, "p?" gives the empty text.
std::optional<std::string> KxURLUtils::getUrlParamsString(const std::string& url) {
    auto q = url.find('?');
    if (q == std::string::npos) return std::nullopt;
    return url.substr(q + 1);
}

nlohmann::json KxURLUtils::dictionaryWithUrlQueryString(const std::string& query) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& piece : kxtext::split(query, '&')) {
        auto parts = kxtext::split(piece, '=');
        // A piece counts only with exactly one "=", so "flag" and "a=b=c" are both skipped, as is
        // a value that does not decode. A repeated key keeps its last value.
        if (parts.size() != 2) continue;
        auto value = decodeURL_UTF8EncodedString(parts[1]);
        if (!value) continue;
        out[parts[0]] = *value;
    }
    return out;
}

std::string KxURLUtils::createQueryStringFromDict(const nlohmann::json& dict) {
    std::string out;
    if (!dict.is_object()) return out;
    // A JSON object iterates in key order, not insertion order: b set to true and a set to "x y"
    // give "a=x%20y&b=1".
    for (auto it = dict.begin(); it != dict.end(); ++it) {
        if (!out.empty()) out += '&';
        out += URL_UTF8EncodedString(it.key());
        out += '=';
        out += URL_UTF8EncodedString(queryText(it.value()));
    }
    return out;
}

bool KxURLUtils::checkSHA1ForFile(const std::string& path, const std::string& hash) {
    auto sha = sha1StringForFile(path);
    // False as well when no digest could be made; the comparison is exact, including the case of
    // the hex letters.
    return sha && *sha == hash;
}

std::optional<std::string> KxURLUtils::sha1StringForFile(const std::string& path) {
    auto digest = security::sha1OfFile(path);
    if (!digest) return std::nullopt;
    return foundation::hexEncode(*digest);
}

std::string KxURLUtils::sha1StringWithData(std::string_view bytes) { return security::sha1Hex(bytes); }

std::string KxURLUtils::sha1StringWithString(std::string_view text) { return security::sha1Hex(text); }

std::optional<std::string> KxURLUtils::urlStringWithParameters(const std::optional<std::string>& url,
                                                               const nlohmann::json& params) {
    if (!url) return std::nullopt;
    std::string out = *url;
    // Joins onto a query that is already there: "p?x=1" with y set to 2 gives "p?x=1&y=2".
    out += url->find('?') == std::string::npos ? '?' : '&';
    out += createQueryStringFromDict(params);
    return out;
}

std::string KxURLUtils::URL_UTF8EncodedString(std::string_view text) {
    // Only unreserved characters stay as they are, so an "&" or "=" inside a key or value is
    // escaped and cannot be taken for a separator.
    return foundation::percentEncode(text, foundation::ByteSet::unreserved());
}

std::optional<std::string> KxURLUtils::decodeURL_UTF8EncodedString(std::string_view text) {
    return foundation::percentDecode(text, foundation::PercentDecoding::StrictUtf8);
}

std::optional<std::string> KxURLUtils::appStoreIdentifierFromUrl(const std::optional<std::string>& url,
                                                                 std::optional<std::string>* affiliateToken) {
    if (!url) return std::nullopt;
    auto parts = net::URLParts::asWritten(*url);
    nlohmann::json query = nlohmann::json::object();
    if (auto params = getUrlParamsString(*url)) query = dictionaryWithUrlQueryString(*params);
    auto queryValue = [&](const char* key) -> std::string {
        auto it = query.find(key);
        return it != query.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    // The token is settled before the link is judged, so the caller may receive one even when the
    // result is none. A URL without "at" clears it, but an absent URL leaves it untouched.
    if (affiliateToken) {
        auto it = query.find("at");
        if (it != query.end() && it->is_string()) *affiliateToken = it->get<std::string>();
        else affiliateToken->reset();
    }
    // A store link is a web link on a store host: a link of another scheme
    // naming the host (a script, a file) is none, and so never opens outside
    // the app as a store link when the store sheet cannot show it.
    const std::string scheme = foundation::asciiLower(parts.scheme);
    if (!parts.valid || (scheme != "http" && scheme != "https")) return std::nullopt;
    std::string id;
    if (isStoreHost(parts.host, kStoreWebHost)) {
        std::string last = kxtext::lastPathComponent(parts.path);
        // A path ending in "/id123" gives "123"; a last component that does not begin with "id"
        // leaves the choice to the query's "id". On the download host only the query is read.
        if (last.rfind("id", 0) == 0) id = last.substr(2);
        else id = queryValue("id");
    } else if (isStoreHost(parts.host, kStoreDownloadHost)) {
        id = queryValue("id");
    } else {
        return std::nullopt;
    }
    if (!allDigits(id)) return std::nullopt;
    return id;
}
