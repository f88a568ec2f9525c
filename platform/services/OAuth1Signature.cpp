/*
 * Builds the OAuth 1.0 Authorization header for a request, signed with HMAC-SHA1.
 * authorizationHeader() joins the protocol's parameters with the request's, baseString() adds
 * those found in the URL's query and puts everything into one canonical text, and sign() turns
 * that text and the two secrets into the signature. Nonce and timestamp come from the caller.
 */
#include "platform/services/OAuth1Signature.h"

#include <algorithm>

#include "platform/foundation/Base64.h"
#include "platform/foundation/Hex.h"
#include "platform/foundation/PercentEncoding.h"
#include "platform/foundation/Text.h"
#include "platform/net/URLParts.h"
#include "platform/security/Digest.h"

namespace services {

namespace {

// A query's key or value: "+" is a blank, "%2B" a plus.
std::string queryDecode(std::string text) {
    // Must come before percent-decoding, or a decoded "%2B" would turn into a blank too: "a%2Bb+c"
    // becomes "a+b c".
    std::replace(text.begin(), text.end(), '+', ' ');
    return foundation::percentDecode(text).value();
}

// The URL without query or fragment, scheme and host in lower case, the
// default port left out.
std::string normalisedURL(const std::string& url, OAuth1Signature::Params& queryParams) {
    std::string base = url;
    // The fragment is cut first, so a "?" inside it is not taken for the start of a query.
    const auto hash = base.find('#');
    if (hash != std::string::npos) base.resize(hash);
    const auto q = base.find('?');
    if (q != std::string::npos) {
        const std::string query = base.substr(q + 1);
        base.resize(q);
        size_t start = 0;
        // Empty pairs are skipped and a name without "=" gets an empty value: "a=1&&b" yields (a,
        // 1) and (b, empty). With `<=`, a start at the very end still gives a valid, empty substr.
        while (start <= query.size()) {
            size_t amp = query.find('&', start);
            if (amp == std::string::npos) amp = query.size();
            const std::string pair = query.substr(start, amp - start);
            if (!pair.empty()) {
                const auto eq = pair.find('=');
                queryParams.emplace_back(queryDecode(pair.substr(0, eq)),
                                         eq == std::string::npos ? std::string() : queryDecode(pair.substr(eq + 1)));
            }
            start = amp + 1;
        }
    }
    auto parts = net::URLParts::parse(base);
    // A URL that does not parse is used as written, less query and fragment.
    if (!parts) return base;
    std::string out = parts->scheme + "://" + parts->host;
    // Port 0 counts as not given. For https, 443 is dropped but 80 is kept.
    const bool defaultPort = parts->port == 0 || (parts->scheme == "http" && parts->port == 80) ||
                             (parts->scheme == "https" && parts->port == 443);
    if (!defaultPort) out += ":" + std::to_string(parts->port);
    out += parts->path;
    return out;
}

}  // namespace

std::string OAuth1Signature::percentEncode(const std::string& text) {
    return foundation::percentEncode(text, foundation::ByteSet::unreserved());
}

std::string OAuth1Signature::baseString(const std::string& method, const std::string& url, const Params& params) {
    Params all = params;
    const std::string base = normalisedURL(url, all);
    std::vector<std::pair<std::string, std::string>> encoded;
    encoded.reserve(all.size());
    for (const auto& [k, v] : all) encoded.emplace_back(percentEncode(k), percentEncode(v));
    // Sorted after encoding, by name and then value, because encoding changes the order: ":" sorts
    // after "1", but "%3A" before it. Duplicates stay.
    std::sort(encoded.begin(), encoded.end());
    std::string joined;
    for (const auto& [k, v] : encoded) {
        if (!joined.empty()) joined += '&';
        joined += k + "=" + v;
    }
    // The joined list is encoded a second time, so a blank in a value ends up as "%2520" and the
    // only bare "&" are the two separators.
    return foundation::asciiUpper(method) + "&" + percentEncode(base) + "&" + percentEncode(joined);
}

std::string OAuth1Signature::sign(const std::string& baseString, const std::string& consumerSecret,
                                  const std::string& tokenSecret) {
    // The "&" stays even when the token secret is empty.
    const auto digest = security::hmacSha1(percentEncode(consumerSecret) + "&" + percentEncode(tokenSecret), baseString);
    // The digest is raw bytes, so its length is passed explicitly; a zero byte would otherwise end
    // the string early.
    return foundation::base64Encode(std::string(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

std::string OAuth1Signature::authorizationHeader(const std::string& method, const std::string& url,
                                                 const Params& params, const Credentials& credentials,
                                                 const std::string& nonce, const std::string& timestamp) {
    Params oauth = {{"oauth_consumer_key", credentials.consumerKey},
                    {"oauth_nonce", nonce},
                    {"oauth_signature_method", "HMAC-SHA1"},
                    {"oauth_timestamp", timestamp},
                    {"oauth_token", credentials.token},
                    {"oauth_version", "1.0"}};
    Params all = params;
    // The request's own parameters are signed but do not appear in the header, so the caller must
    // send them exactly as given here.
    all.insert(all.end(), oauth.begin(), oauth.end());
    const std::string signature =
        sign(baseString(method, url, all), credentials.consumerSecret, credentials.tokenSecret);
    // Added only after signing, since the signature cannot cover itself.
    oauth.emplace_back("oauth_signature", signature);
    std::sort(oauth.begin(), oauth.end());
    std::string header = "OAuth ";
    bool first = true;
    for (const auto& [k, v] : oauth) {
        if (!first) header += ", ";
        // Encoding matters for the signature too: base64's "+", "/" and "=" become "%2B", "%2F"
        // and "%3D".
        header += percentEncode(k) + "=\"" + percentEncode(v) + "\"";
        first = false;
    }
    return header;
}

std::string OAuth1Signature::makeNonce() {
    // 16 random bytes give 32 hex digits.
    const auto bytes = security::randomBytes(16);
    return foundation::hexEncode(bytes.data(), bytes.size());
}

}  // namespace services
