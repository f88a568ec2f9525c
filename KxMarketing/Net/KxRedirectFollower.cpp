/*
 * Loads a link to see where it is sent on, recording each proposed address as the one reached.
 * willSendRequest() lets the load go on or refuses it; a refusal, an error and a completed load
 * all end in finished_. Ending does not release the connection: isFollowing() stays true until
 * stop() is called.
 */
#include "KxMarketing/Net/KxRedirectFollower.h"

#include <utility>

#include "KxMarketing/Net/KxHttpProxyHelper.h"
#include "platform/foundation/TaskRunner.h"
#include "platform/foundation/Text.h"

bool KxRedirectFollower::isKxRedirectUrl(const std::string& url) {
    return KxHttpProxyHelper::isKxHttpAddress(url) &&
           foundation::asciiLower(url).find("kxnoredirectinapp=1") == std::string::npos;
}

KxRedirectFollower::KxRedirectFollower(std::function<bool(const std::string&)> isRedirect,
                                       std::function<void()> finished)
    : isRedirect_(std::move(isRedirect)), finished_(std::move(finished)) {}

KxRedirectFollower::~KxRedirectFollower() {
    if (connection_) connection_->cancel();
}

void KxRedirectFollower::start(const std::string& url) {
    requestCount_ = 1;  // the first request counts
    url_ = url;
    net::URLRequest request;
    request.url = url;
    request.timeoutInterval = kRedirectTimeout;
    request.cachePolicy = 1;  // ignore any local cache
    connection_ = net::URLConnection::start(request, this).valueOr(nullptr);
    if (!connection_) finished_();
}

void KxRedirectFollower::stop() {
    if (!connection_) return;
    connection_->cancel();
    // The move empties connection_ at once, and the shared_ptr makes the lambda copyable.
    foundation::TaskRunner::main().post([c = std::shared_ptr<net::URLConnection>(std::move(connection_))] {});
}

std::optional<std::string> KxRedirectFollower::takeUrl() { return std::exchange(url_, std::nullopt); }

std::optional<net::URLRequest> KxRedirectFollower::willSendRequest(net::URLConnection& connection,
                                                                   const net::URLRequest& proposed,
                                                                   const net::URLResponse&) {
    ++requestCount_;
    url_ = proposed.url;
    // start() sets the count to 1, so calls that raise it to 2 through 5 can pass; the next makes
    // it 6 and is refused, though its address stays in url_.
    if (requestCount_ <= kMaxRedirectRequests && isRedirect_(proposed.url)) return proposed;
    connection.cancel();
    // Deferred because finished_ may call stop(), which should not happen inside this callback.
    performAfter("finishRedirects", 0, [this] { finished_(); });
    return std::nullopt;
}

void KxRedirectFollower::didFailWithError(net::URLConnection&, const foundation::Error&) { finished_(); }

void KxRedirectFollower::didFinishLoading(net::URLConnection&) { finished_(); }
