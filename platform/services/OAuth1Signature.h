#pragma once

// OAuth 1.0a request signing with HMAC-SHA1: the signature base string of
// the method, the URL without its query and every parameter (the query's,
// the form body's and the oauth_ ones), percent-encoded as RFC 3986 says and
// sorted; the key is the consumer secret and the token secret joined by "&".
// Any thread.

#include <string>
#include <utility>
#include <vector>

namespace services {

class OAuth1Signature {
public:
    using Params = std::vector<std::pair<std::string, std::string>>;

    struct Credentials {
        std::string consumerKey;
        std::string consumerSecret;
        std::string token;
        std::string tokenSecret;
    };

    // RFC 3986: everything but letters, digits and "-._~" as %XX.
    static std::string percentEncode(const std::string& text);
    static std::string baseString(const std::string& method, const std::string& url, const Params& params);
    // The base64 HMAC-SHA1 signature.
    static std::string sign(const std::string& baseString, const std::string& consumerSecret,
                            const std::string& tokenSecret);
    // The whole "OAuth ..." header value; `params` are the request's own
    // (form) parameters, which are signed but not put in the header.
    static std::string authorizationHeader(const std::string& method, const std::string& url, const Params& params,
                                           const Credentials& credentials, const std::string& nonce,
                                           const std::string& timestamp);
    // A fresh random nonce (hex).
    static std::string makeNonce();
};

}  // namespace services
