#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "platform/net/URLConnection.h"

// Follows the maker's click-tracking redirects of one link in the background,
// to learn the address they lead to before the link is opened: the first
// request and each redirect count, and following stops at the fifth request
// or at the first address that is not itself a redirect; then `finished`
// runs once. Held by the screen or view that follows the link, which reads
// the address reached (url()) and decides where it opens. Main thread.
class KxRedirectFollower : public foundation::RunLoopTarget, private net::URLConnectionDelegate {
public:
    static constexpr double kRedirectTimeout = 45;
    static constexpr int kMaxRedirectRequests = 5;

    // The maker's click-tracking address, unless it says "kxnoredirectinapp=1"
    // (any case).
    static bool isKxRedirectUrl(const std::string& url);

    // `isRedirect` tells whether an address is to be followed further;
    // `finished` runs when following ends (also at once when the first
    // request cannot start). The owner's pending calls die with this object.
    KxRedirectFollower(std::function<bool(const std::string&)> isRedirect, std::function<void()> finished);
    ~KxRedirectFollower() override;

    // Starts at `url` (the address reached so far); a load already under way
    // is dropped.
    void start(const std::string& url);
    // Stops the load; the connection is destroyed on the next turn, since
    // this may run inside one of its calls.
    void stop();
    bool isFollowing() const { return connection_ != nullptr; }

    // The address reached so far; none before the first start or once taken.
    const std::optional<std::string>& url() const { return url_; }
    std::optional<std::string> takeUrl();
    std::int32_t requestCount() const { return requestCount_; }

private:
    std::optional<net::URLRequest> willSendRequest(net::URLConnection& connection, const net::URLRequest& proposed,
                                                   const net::URLResponse& redirect) override;
    void didFailWithError(net::URLConnection& connection, const foundation::Error& error) override;
    void didFinishLoading(net::URLConnection& connection) override;

    std::function<bool(const std::string&)> isRedirect_;
    std::function<void()> finished_;
    std::optional<std::string> url_;
    std::int32_t requestCount_ = 0;
    std::unique_ptr<net::URLConnection> connection_;
};
