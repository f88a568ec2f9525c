#pragma once

// What the loaders of this library share over the transfer library: its
// one-time set-up, the URL checks, the mapping of its failures to our error
// codes and the parser of an answer's head. Internal to platform/net.
#include <curl/curl.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Error.h"
#include "platform/foundation/ErrorOr.h"
#include "platform/net/URLRequest.h"

namespace net::detail {

inline constexpr int kMaxRedirects = 20;

void globalInit();
// An http or https URL with a host and no control character.
bool isHttpUrl(const std::string& url);
foundation::Error mapError(CURLcode code, const char* detail);
foundation::Error makeError(long code, const std::string& message);
// Succeeds when `url` can be loaded; else fails saying why not.
foundation::ErrorOr<void> checkLoadable(const std::string& url);

// Sets the request's method, body and header fields on `easy`. An
// "Accept-Encoding" field turns on the library's decoding and sets
// `decoding`. The answered list is the caller's to free after the transfer.
curl_slist* setMethodAndHeaders(CURL* easy, const URLRequest& request, bool& decoding);

// Parses the head of an answer line by line, as the transfer library hands
// the lines over. Interim (1xx) heads are skipped.
struct HeadParser {
    int status = 0;
    HeaderFields headers;
    bool complete = false;

    // Answers true when `line` completed a final head.
    bool feed(std::string_view line);
    URLResponse response(const std::string& url, bool decoding) const;
};

}  // namespace net::detail
