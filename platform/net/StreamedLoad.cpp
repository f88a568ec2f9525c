/*
 * Runs one HTTP transfer on the calling thread and passes the final answer to the caller's
 * handlers as it comes in. curl calls the header, body and progress functions during
 * curl_easy_perform(), and they share one Sink on the stack of run(). Any of the three can end the
 * transfer, and marks the Sink as stopped when it does, which is how run() tells a requested end
 * from a failure.
 */
#include "platform/net/StreamedLoad.h"

#include <curl/curl.h>

#include <string>

#include "platform/net/CurlSupport.h"
#include "platform/net/URLConnection.h"

namespace net {
namespace {

// Mirrors what curl does with FOLLOWLOCATION on: a redirect status without a Location is not
// followed, so it counts as the final answer.
bool isFollowedRedirect(const URLResponse& response) {
    const int s = response.statusCode;
    const bool redirect = s == 300 || s == 301 || s == 302 || s == 303 || s == 307 || s == 308;
    auto location = response.headers.value("Location");
    return redirect && location && !location->empty();
}

struct Sink {
    const StreamedLoad::Handlers* handlers = nullptr;
    const std::atomic<bool>* stop = nullptr;
    detail::HeadParser head;
    std::string url;
    bool decoding = false;
    bool answered = false;  // the final head went to the handler
    bool stopped = false;

    bool stopRequested() const { return stop && stop->load(std::memory_order_acquire); }
};

size_t onHeader(char* buffer, size_t size, size_t count, void* userdata) {
    auto* sink = static_cast<Sink*>(userdata);
    const size_t n = size * count;
    // Header lines come in one at a time; until the parser reports a complete head there is
    // nothing to hand on.
    if (!sink->head.feed(std::string_view(buffer, n))) return n;
    URLResponse response = sink->head.response(sink->url, sink->decoding);
    if (isFollowedRedirect(response)) return n;  // the next head is the one that counts
    sink->answered = true;
    if (sink->stopRequested() || (sink->handlers->response && !sink->handlers->response(response))) {
        sink->stopped = true;
        // Any count other than `n` makes curl give up with a write error, which run() reports as
        // Stopped.
        return 0;  // ends the transfer
    }
    return n;
}

size_t onBody(char* buffer, size_t size, size_t count, void* userdata) {
    auto* sink = static_cast<Sink*>(userdata);
    const size_t n = size * count;
    if (!sink->answered) return n;  // the body of a redirect answer
    if (sink->stopRequested() || (sink->handlers->data && !sink->handlers->data(std::string_view(buffer, n)))) {
        sink->stopped = true;
        return CURL_WRITEFUNC_ERROR;
    }
    return n;
}

// Covers the times when no header or body arrives, when the other two callbacks are not called and
// could not see the stop flag.
int onProgress(void* userdata, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* sink = static_cast<Sink*>(userdata);
    if (!sink->stopRequested()) return 0;
    sink->stopped = true;
    return 1;  // aborts the transfer
}

}  // namespace

foundation::ErrorOr<StreamedLoad::End> StreamedLoad::run(const URLRequest& request, const Handlers& handlers,
                                                         const std::atomic<bool>* stop) {
    detail::globalInit();
    ZB_TRY(detail::checkLoadable(request.url));
    CURL* e = curl_easy_init();
    if (!e) return detail::makeError(kURLErrorUnknown, "the connection could not be created");
    Sink sink;
    sink.handlers = &handlers;
    sink.stop = stop;
    sink.url = request.url;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(detail::kMaxRedirects));
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer);
    // curl takes whole seconds here, so fractions are rounded up: 1.5 becomes 2 and 10 stays 10.
    const long timeout = request.timeoutInterval > 0 ? static_cast<long>(request.timeoutInterval + 0.999) : 0;
    if (timeout > 0) {
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, timeout);
        // Less than one byte a second for `timeout` seconds ends the load. This bounds a stall,
        // not the whole duration, so a long download that keeps moving goes on.
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, timeout);
    }
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &sink);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &sink);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_slist* list = detail::setMethodAndHeaders(e, request, sink.decoding);
    const CURLcode code = curl_easy_perform(e);
    // curl does not copy the header list, so it has to outlive the transfer.
    curl_slist_free_all(list);
    curl_easy_cleanup(e);
    // Tested before `code`, because a requested stop also makes curl return an error.
    if (sink.stopped) return End::Stopped;
    if (code != CURLE_OK) return detail::mapError(code, errorBuffer);
    if (!sink.answered) return detail::makeError(kURLErrorBadServerResponse, "no answer");
    return End::Finished;
}

}  // namespace net
