#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Error.h"
#include "platform/foundation/ErrorOr.h"
#include "platform/net/URLRequest.h"

namespace net {

// Error domain and codes of the loader's own failures.
inline constexpr const char* kURLErrorDomain = "URLErrorDomain";
enum URLErrorCode : long {
    kURLErrorUnknown = -1,
    kURLErrorCancelled = -999,  // a load stopped because another one replaced it
    kURLErrorBadURL = -1000,
    kURLErrorTimedOut = -1001,
    kURLErrorUnsupportedURL = -1002,
    kURLErrorCannotFindHost = -1003,
    kURLErrorCannotConnectToHost = -1004,
    kURLErrorNetworkConnectionLost = -1005,
    kURLErrorHTTPTooManyRedirects = -1007,
    kURLErrorBadServerResponse = -1011,
    kURLErrorSecureConnectionFailed = -1200,
};

class URLConnection;

// What a connection tells its delegate, always on the main thread and never
// from inside the transfer library, so a delegate may cancel or destroy the
// connection (or start new ones) from any of these calls.
class URLConnectionDelegate {
public:
    virtual ~URLConnectionDelegate() = default;
    // A redirect answer arrived; `proposed` is the request the loader would
    // send next. Answer it (or another request) to follow, none to take the
    // redirect answer as the final one (response, body and finish follow).
    virtual std::optional<URLRequest> willSendRequest(URLConnection& connection, const URLRequest& proposed,
                                                      const URLResponse& redirectResponse) {
        return proposed;
    }
    virtual void didReceiveResponse(URLConnection& connection, const URLResponse& response) {}
    virtual void didReceiveData(URLConnection& connection, std::string_view bytes) {}
    // Part of the request body went out: `sent` of `total` bytes so far.
    // Reports of one load come in order, at most one per turn of the loop.
    virtual void didSendBodyData(URLConnection& connection, std::int64_t sent, std::int64_t total) {}
    virtual void didFailWithError(URLConnection& connection, const foundation::Error& error) {}
    virtual void didFinishLoading(URLConnection& connection) {}
};

// One asynchronous HTTP load on the main run loop (libcurl's multi interface
// driven by the loop's fd watches; no thread per request). Main thread only:
// creating one elsewhere throws "Not running on main thread".
//
// The delegate is not owned; it must outlive the connection or cancel it.
// Destroying the connection cancels it. The idle time-out runs on the run
// loop's clock.
class URLConnection {
public:
    // Starts loading at once. Fails at once, telling the delegate nothing,
    // when the request cannot be loaded (not an http or https URL:
    // kURLErrorUnsupportedURL; a URL holding a control character, see
    // hasControlCharacters: kURLErrorBadURL) or the loader cannot be set up
    // (kURLErrorUnknown). A redirect to such a URL fails the load.
    static foundation::ErrorOr<std::unique_ptr<URLConnection>> start(const URLRequest& request,
                                                                     URLConnectionDelegate* delegate);
    ~URLConnection();
    URLConnection(const URLConnection&) = delete;
    URLConnection& operator=(const URLConnection&) = delete;

    // Stops the load; the delegate hears nothing more.
    void cancel();
    // The request being loaded (after followed redirects).
    const URLRequest& currentRequest() const;
    const URLRequest& originalRequest() const;

    // The final answer of a blocking load: its head (a default one when no
    // head came) and its body.
    struct Answer {
        URLResponse response;
        std::string body;
    };
    // A blocking load on the calling thread (any thread), following
    // redirects. Fails for a transport failure; any HTTP status is an answer.
    static foundation::ErrorOr<Answer> sendSynchronousRequest(const URLRequest& request);

    // How many loads are in progress (for tests and diagnostics).
    static int activeCount();

    struct Transfer;

private:
    explicit URLConnection(std::shared_ptr<Transfer> transfer);
    std::shared_ptr<Transfer> transfer_;
};

}  // namespace net
