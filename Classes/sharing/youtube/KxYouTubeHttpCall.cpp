/*
 * Runs one URL request with a small heap object as the connection's delegate. The object holds a
 * reference to itself from start to finish, gathers status and body as they arrive, and hands them
 * to the callback once. A request that cannot start ends in the same finish method, one
 * main-thread task later.
 */
#include "Classes/sharing/youtube/KxYouTubeHttpCall.h"

#include "platform/foundation/TaskRunner.h"
#include "platform/net/URLConnection.h"

namespace {

class Call final : public net::URLConnectionDelegate, public std::enable_shared_from_this<Call> {
public:
    explicit Call(KxYouTubeHttpCall::Done done) : done_(std::move(done)) {}

    void start(const net::URLRequest& request) {
        // The connection gets only a raw pointer and send() drops its own reference, so this one
        // keeps the object alive.
        self_ = shared_from_this();
        connection_ = net::URLConnection::start(request, this).valueOr(nullptr);
        if (!connection_) {
            auto self = self_;
            // Posted rather than called directly, so that `done` does not run inside send().
            foundation::TaskRunner::main().post([self] {
                self->finish(0, foundation::Error{net::kURLErrorDomain, net::kURLErrorBadURL, "The address cannot be loaded."});
            });
        }
    }

    std::optional<net::URLRequest> willSendRequest(net::URLConnection&, const net::URLRequest&,
                                                   const net::URLResponse&) override {
        return std::nullopt;
    }
    void didReceiveResponse(net::URLConnection&, const net::URLResponse& response) override {
        status_ = response.statusCode;
        // A further response starts the body afresh, so bytes of two answers are not mixed.
        body_.clear();
    }
    void didReceiveData(net::URLConnection&, std::string_view bytes) override { body_.append(bytes); }
    void didFailWithError(net::URLConnection&, const foundation::Error& error) override { finish(0, error); }
    void didFinishLoading(net::URLConnection&) override { finish(status_, std::nullopt); }

private:
    void finish(int status, foundation::OptError error) {
        // Taking the self-reference also marks the call as ended: a second finish finds it empty
        // and returns. `keep` holds the object until this method is done.
        auto keep = std::move(self_);
        if (!keep) return;
        auto done = std::move(done_);
        // The connection may be calling now: it goes on a later turn.
        if (connection_) {
            std::shared_ptr<net::URLConnection> retired(std::move(connection_));
            foundation::TaskRunner::main().post([retired] {});
        }
        // After an error the bytes received so far are withheld.
        if (done) done(status, error ? std::string() : body_, error);
    }

    KxYouTubeHttpCall::Done done_;
    std::shared_ptr<Call> self_;
    std::unique_ptr<net::URLConnection> connection_;
    int status_ = 0;
    std::string body_;
};

}  // namespace

void KxYouTubeHttpCall::send(const net::URLRequest& request, Done done) {
    std::make_shared<Call>(std::move(done))->start(request);
}
