/*
 * Translates between this library's request, response and error types and libcurl's. The
 * `decoding` flag links the two ends of a transfer: setMethodAndHeaders raises it when libcurl is
 * asked to decompress the body, and HeadParser::response reads it to decide whether the announced
 * length still holds. HeadParser keeps its state between calls, so it needs the lines of one
 * transfer in order, and its fields describe a final answer only once feed() has returned true.
 */
#include "platform/net/CurlSupport.h"

#include <cctype>
#include <charconv>
#include <cstring>
#include <mutex>
#include <system_error>

#include "platform/foundation/Text.h"
#include "platform/net/URLConnection.h"

namespace net::detail {

// `decoding` is only ever raised here, never cleared, so the caller must start it at false.
curl_slist* setMethodAndHeaders(CURL* e, const URLRequest& request, bool& decoding) {
    if (request.method == "HEAD") {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (request.method != "GET" || request.body) {
        // A GET with a body comes through here too: setting post fields would turn it into a POST,
        // so the custom request name keeps it a GET.
        if (request.method == "POST")
            curl_easy_setopt(e, CURLOPT_POST, 1L);
        else
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        const std::string body = request.body.value_or(std::string());
        // The size has to be set before the copy: libcurl copies that many bytes at once, while
        // without a size it would stop at the first zero byte of a binary body.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, body.c_str());
    }
    curl_slist* list = nullptr;
    for (const auto& [name, value] : request.headers.fields()) {
        if (foundation::equalsIgnoringAsciiCase(name, "Accept-Encoding")) {
            curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, value.c_str());
            decoding = true;
            continue;
        }
        // libcurl reads "Name:" as an order to drop that header; "Name;" is its way to send one
        // with an empty value.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        list = curl_slist_append(list, line.c_str());
    }
    // Without a value this removes libcurl's own "Expect: 100-continue", which can hold back a
    // larger body while it waits for the server's go-ahead.
    list = curl_slist_append(list, "Expect:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, list);
    return list;
}

void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool isHttpUrl(const std::string& url) {
    if (hasControlCharacters(url)) return false;
    CURLU* u = curl_url();
    if (!u) return false;
    bool ok = false;
    // With no flags set, a URL without a scheme, such as "example.com/a", is refused rather than
    // completed by a guess.
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* scheme = nullptr;
        if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK && scheme) {
            ok = std::strcmp(scheme, "http") == 0 || std::strcmp(scheme, "https") == 0;
            curl_free(scheme);
        }
        char* host = nullptr;
        if (ok && (curl_url_get(u, CURLUPART_HOST, &host, 0) != CURLUE_OK || !host || !*host)) ok = false;
        if (host) curl_free(host);
    }
    curl_url_cleanup(u);
    return ok;
}

// Meant for failures only: CURLE_OK has no case and would come out as kURLErrorUnknown.
foundation::Error mapError(CURLcode code, const char* detail) {
    long ours;
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT: ours = kURLErrorTimedOut; break;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: ours = kURLErrorCannotFindHost; break;
    case CURLE_COULDNT_CONNECT: ours = kURLErrorCannotConnectToHost; break;
    case CURLE_URL_MALFORMAT: ours = kURLErrorBadURL; break;
    case CURLE_UNSUPPORTED_PROTOCOL: ours = kURLErrorUnsupportedURL; break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE: ours = kURLErrorSecureConnectionFailed; break;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE: ours = kURLErrorNetworkConnectionLost; break;
    case CURLE_WEIRD_SERVER_REPLY: ours = kURLErrorBadServerResponse; break;
    case CURLE_TOO_MANY_REDIRECTS: ours = kURLErrorHTTPTooManyRedirects; break;
    default: ours = kURLErrorUnknown; break;
    }
    std::string message = detail && *detail ? detail : curl_easy_strerror(code);
    return foundation::Error{kURLErrorDomain, ours, message};
}

foundation::Error makeError(long code, const std::string& message) {
    return foundation::Error{kURLErrorDomain, code, message};
}

foundation::ErrorOr<void> checkLoadable(const std::string& url) {
    // isHttpUrl refuses control characters as well; testing them first is what yields
    // kURLErrorBadURL instead of kURLErrorUnsupportedURL.
    if (hasControlCharacters(url)) return makeError(kURLErrorBadURL, "the URL holds a control character");
    if (!isHttpUrl(url)) return makeError(kURLErrorUnsupportedURL, "unsupported URL");
    return {};
}

bool HeadParser::feed(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.substr(0, 5) == "HTTP/") {
        // Each status line discards the head before it, so after a redirect only the last answer's
        // fields remain.
        status = 0;
        headers = HeaderFields();
        complete = false;
        auto sp = line.find(' ');
        if (sp != std::string_view::npos) {
            int code = 0;
            size_t i = sp + 1;
            int digits = 0;
            while (i < line.size() && line[i] >= '0' && line[i] <= '9' && digits < 3) {
                code = code * 10 + (line[i] - '0');
                ++i;
                ++digits;
            }
            // "HTTP/1.1 200 OK" builds 2, 20, 200; with fewer than three digits the status stays
            // 0, and the blank line then completes nothing.
            if (digits == 3) status = code;
        }
        return false;
    }
    if (complete) return false;  // trailers
    if (line.empty()) {
        if (status == 0) return false;
        if (status >= 100 && status < 200) {  // interim answer: wait for the final one
            status = 0;
            headers = HeaderFields();
            return false;
        }
        complete = true;
        return true;
    }
    if ((line.front() == ' ' || line.front() == '\t') && !headers.empty()) {
        // Folded continuation of the previous field.
        std::string_view more = line;
        while (!more.empty() && (more.front() == ' ' || more.front() == '\t')) more.remove_prefix(1);
        // The fold's leading blanks shrink to one space: "a" followed by "\t b" becomes "a b".
        headers.appendToLast(" " + std::string(more));
        return false;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    std::string_view name = line.substr(0, colon);
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    headers.add(std::string(name), std::string(value));
    return false;
}

URLResponse HeadParser::response(const std::string& url, bool decoding) const {
    URLResponse r;
    r.url = url;
    r.statusCode = status;
    r.headers = headers;
    r.expectedContentLength = -1;
    // Content-Length counts the compressed bytes, so for a body libcurl decodes the length stays
    // -1, unknown.
    bool encoded = decoding && headers.has("Content-Encoding");
    if (auto len = headers.value("Content-Length"); len && !encoded) {
        long long n = 0;
        const char* end = len->data() + len->size();
        // The whole value must be a number: "12abc" stops before the end, "-5" is negative and an
        // overflow sets `ec`, so all three leave -1.
        if (auto [at, ec] = std::from_chars(len->data(), end, n); ec == std::errc() && at == end && n >= 0)
            r.expectedContentLength = n;
    }
    return r;
}

}  // namespace net::detail
