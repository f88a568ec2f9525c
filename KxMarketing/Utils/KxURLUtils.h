#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/foundation/ErrorOr.h"

// Building and taking apart the URLs, queries and digests of the library's
// requests. Class operations only. "None" results are std::nullopt; a missing
// dictionary is a JSON null.
class KxURLUtils {
public:
    // The web host and the older download host of the app store whose links
    // appStoreIdentifierFromUrl() understands.
    static constexpr const char* kStoreWebHost = "apps.storefront.example";
    static constexpr const char* kStoreDownloadHost = "downloads.storefront.example";
    // The store app's own URL scheme (lower case), as the built-in review
    // link of the rate dialog names it (KxRateThisApp::kDefaultReviewLink).
    // Links of this scheme leave the app only as the review link.
    static constexpr const char* kStoreScheme = "itms-apps";

    // Everything up to and including the last "/" followed by `component`;
    // the URL unchanged when it has no "/".
    static std::string replaceLastPathComponentInUrl(const std::string& url, const std::string& component);
    // The part before the first "?", or the whole text.
    static std::string getUrlWithoutParams(const std::string& url);
    // The part after the first "?"; none without a "?".
    static std::optional<std::string> getUrlParamsString(const std::string& url);

    // Splits at "&" and "=": only pieces of exactly two parts count, the key
    // stays as written, the value is decoded (undecodable values skip the
    // pair); a later key replaces an earlier one. A JSON object of texts.
    static nlohmann::json dictionaryWithUrlQueryString(const std::string& query);
    // "key=value" pairs, both percent-encoded, joined with "&". Texts as they
    // are, numbers in decimal, booleans as 1 or 0; the empty text for a
    // missing (null) or empty dictionary.
    static std::string createQueryStringFromDict(const nlohmann::json& dict);

    // SHA-1 digests as 40 lower-case hex digits.
    static bool checkSHA1ForFile(const std::string& path, const std::string& hash);
    static std::optional<std::string> sha1StringForFile(const std::string& path);
    static std::string sha1StringWithData(std::string_view bytes);
    static std::string sha1StringWithString(std::string_view text);

    // The URL, then "?" (or "&" when it already has a "?") and the query of
    // `params`; the separator comes also for an empty query. None for a
    // missing URL.
    static std::optional<std::string> urlStringWithParameters(const std::optional<std::string>& url,
                                                              const nlohmann::json& params);

    // UTF-8 bytes; every byte but A-Z a-z 0-9 "-" "." "_" "~" as "%XX"
    // (upper-case hex). A space is "%20".
    static std::string URL_UTF8EncodedString(std::string_view text);
    // Every "%XX" replaced by its byte; "+" stays. None for a malformed
    // escape or a result that is not UTF-8.
    static std::optional<std::string> decodeURL_UTF8EncodedString(std::string_view text);

    // Synchronous GET with "Accept: application/json" (and basic
    // authorisation when `base64Auth` is given): the body as text. Fails with
    // the transport's error when no response came, and with domain "HTTP
    // status code %ld." (code -1000) for a status outside 200-299
    // (KxURLUtilsSync.cpp).
    static foundation::ErrorOr<std::string> jsonStringWithContentsOfURL(const std::string& url,
                                                                        const std::optional<std::string>& base64Auth);
    // The failure of a blocking load answered with a status outside 200-299:
    // domain and message "HTTP status code %ld.", code -1000.
    static foundation::Error httpStatusError(long status);

    // The store's numeric item id of a store link, and through `affiliateToken`
    // (when given) the link's "at" query value. None for a missing URL, a
    // scheme other than http and https (case ignored), an unknown host or an
    // id that is not all decimal digits.
    static std::optional<std::string> appStoreIdentifierFromUrl(const std::optional<std::string>& url,
                                                                std::optional<std::string>* affiliateToken);
};
