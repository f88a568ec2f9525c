/*
 * Carries analytics events from a caller on any thread to one sink on the main loop's thread. The
 * public calls build an event and give it to the private deliver(), which fills in a missing date,
 * moves to the loop thread when needed and reads sink and key there. The service's mutex guards
 * its fields and is released before the sink is called. The HTTP sink has no lock of its own and
 * keeps each post alive until its connection ends.
 */
#include "platform/services/AnalyticsService.h"

#include <algorithm>
#include <utility>

#include "platform/foundation/Config.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/URLConnection.h"

namespace services {

const char* analyticsEventKindName(AnalyticsEvent::Kind kind) {
    switch (kind) {
        case AnalyticsEvent::Kind::SessionStart: return "sessionStart";
        case AnalyticsEvent::Kind::Event: return "event";
        case AnalyticsEvent::Kind::TimedStart: return "timedStart";
        case AnalyticsEvent::Kind::TimedEnd: return "timedEnd";
    }
    // Reached only by a value that matches no enumerator, which then goes out as a plain event.
    return "event";
}

// --- HTTP sink ----------------------------------------------------------------

struct HttpAnalyticsSink::Post : net::URLConnectionDelegate {
    HttpAnalyticsSink* owner = nullptr;
    std::unique_ptr<net::URLConnection> connection;

    void didFailWithError(net::URLConnection&, const foundation::Error&) override { done(); }
    void didFinishLoading(net::URLConnection&) override { done(); }
    // The connection allows its delegate to destroy it from these calls:
    // the post (and with it the connection) goes at once, as the last step.
    void done() {
        if (owner) owner->finished(this);
    }
};

// Constructor and destructor are defined here, where Post is complete: destroying the vector of
// unique_ptr<Post> needs the full type.
HttpAnalyticsSink::HttpAnalyticsSink() = default;

HttpAnalyticsSink::~HttpAnalyticsSink() = default;  // cancels what is in flight

void HttpAnalyticsSink::deliver(const AnalyticsEvent& event, const std::string& apiKey) {
    if (apiKey.empty()) return;
    auto base = foundation::Config::shared().string(kBaseURLSetting);
    if (!base) return;
    // Trailing slashes are stripped before the path is added, so a base ending in "/api//" gives
    // "/api/events".
    std::string url = *base;
    while (!url.empty() && url.back() == '/') url.pop_back();
    url += "/events";

    nlohmann::json body = {{"type", analyticsEventKindName(event.kind)},
                           {"name", event.name},
                           {"parameters", event.parameters.is_object() ? event.parameters
                                                                       : nlohmann::json::object()},
                           {"date", event.date}};
    // The other kinds carry no duration member at all, rather than a zero.
    if (event.kind == AnalyticsEvent::Kind::TimedEnd) body["duration"] = event.duration;

    net::URLRequest request;
    request.url = url;
    request.method = "POST";
    request.headers.set("Content-Type", "application/json");
    request.headers.set(kKeyHeader, apiKey);
    request.body = body.dump();
    request.timeoutInterval = 30.0;

    auto post = std::make_unique<Post>();
    post->owner = this;
    post->connection = net::URLConnection::start(request, post.get()).valueOr(nullptr);
    // Returning here destroys the post, so posts_ holds only posts that have a connection.
    if (!post->connection) return;  // not an http(s) URL, or the loader cannot be set up
    // Moving the unique_ptr leaves the Post at its address, so the delegate pointer given to the
    // connection stays valid.
    posts_.push_back(std::move(post));
}

void HttpAnalyticsSink::finished(Post* post) {
    auto it = std::find_if(posts_.begin(), posts_.end(), [post](const auto& p) { return p.get() == post; });
    // Erasing destroys the post whose callback led here, so `post` must not be used afterwards.
    if (it != posts_.end()) posts_.erase(it);
}

int HttpAnalyticsSink::pendingCount() const { return static_cast<int>(posts_.size()); }

// --- recording sink -------------------------------------------------------------

void RecordingAnalyticsSink::deliver(const AnalyticsEvent& event, const std::string& apiKey) {
    // One lock covers both pushes, which keeps the two lists equal in length and index for readers
    // on other threads.
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(event);
    keys_.push_back(apiKey);
}

std::vector<AnalyticsEvent> RecordingAnalyticsSink::events() const {
    // The copy is made under the lock; later deliveries do not show in it.
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

std::vector<std::string> RecordingAnalyticsSink::keys() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return keys_;
}

void RecordingAnalyticsSink::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
    keys_.clear();
}

// --- the client -----------------------------------------------------------------

AnalyticsService& AnalyticsService::shared() {
    // The constructor is private, so the object is made with new inside this member's lambda;
    // std::make_shared could not reach it.
    return *foundation::Context::current().findOrCreate<AnalyticsService>(
        [] { return std::shared_ptr<AnalyticsService>(new AnalyticsService()); });
}

void AnalyticsService::setSink(std::shared_ptr<AnalyticsSink> sink) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A delivery already running holds its own reference to the old sink. After a null, sink()
    // returns null until the next delivery creates the HTTP sink.
    sink_ = std::move(sink);
}

std::shared_ptr<AnalyticsSink> AnalyticsService::sink() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sink_;
}

void AnalyticsService::startSession(const std::string& apiKey) {
    {
        // The block ends the lock before deliver(), which takes the same non-recursive mutex and
        // would deadlock otherwise.
        std::lock_guard<std::mutex> lock(mutex_);
        apiKey_ = apiKey;
    }
    AnalyticsEvent event;
    event.kind = AnalyticsEvent::Kind::SessionStart;
    deliver(std::move(event));
}

bool AnalyticsService::hasSession() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Starting a session with an empty key therefore counts as having none.
    return !apiKey_.empty();
}

void AnalyticsService::setSessionReportOnCloseEnabled(bool enabled) {
    std::lock_guard<std::mutex> lock(mutex_);
    reportOnClose_ = enabled;
}

void AnalyticsService::setSessionReportOnPauseEnabled(bool enabled) {
    std::lock_guard<std::mutex> lock(mutex_);
    reportOnPause_ = enabled;
}

bool AnalyticsService::sessionReportOnCloseEnabled() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return reportOnClose_;
}

bool AnalyticsService::sessionReportOnPauseEnabled() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return reportOnPause_;
}

void AnalyticsService::logEvent(const std::string& name) { logEvent(name, nlohmann::json::object(), false); }

void AnalyticsService::logEvent(const std::string& name, const nlohmann::json& parameters, bool timed) {
    AnalyticsEvent event;
    event.kind = timed ? AnalyticsEvent::Kind::TimedStart : AnalyticsEvent::Kind::Event;
    event.name = name;
    event.parameters = parameters.is_object() ? parameters : nlohmann::json::object();
    // Taken on the calling thread, so waiting for the main loop does not shift the event's time.
    event.date = foundation::Clock::now();
    if (timed) {
        std::lock_guard<std::mutex> lock(mutex_);
        // A second start under the same name replaces the first: started at 10 and again at 25, an
        // end at 40 reports 15 seconds.
        timed_[name] = event.date;
    }
    deliver(std::move(event));
}

void AnalyticsService::endTimedEvent(const std::string& name, const nlohmann::json& parameters) {
    AnalyticsEvent event;
    event.kind = AnalyticsEvent::Kind::TimedEnd;
    event.name = name;
    event.parameters = parameters.is_object() ? parameters : nlohmann::json::object();
    event.date = foundation::Clock::now();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = timed_.find(name);
        if (it == timed_.end()) return;
        // Clamped because the clock may read earlier at the end than at the start: 100 then 97
        // gives 0, not -3.
        event.duration = std::max(0.0, event.date - it->second);
        // Once erased, a second end for this name finds nothing and reports nothing.
        timed_.erase(it);
    }
    deliver(std::move(event));
}

void AnalyticsService::deliver(AnalyticsEvent event) {
    // Zero means not yet dated, as for a session start. The date is set before the hop to the
    // loop, so the second pass keeps it.
    if (event.date == 0) event.date = foundation::Clock::now();
    auto& loop = foundation::RunLoop::main();
    if (!loop.isLoopThread()) {
        // The client of the app context of the moment of delivery (this one may
        // be gone by then).
        loop.post([event = std::move(event)]() mutable { shared().deliver(std::move(event)); });
        return;
    }
    std::shared_ptr<AnalyticsSink> sink;
    std::string key;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!sink_) sink_ = std::make_shared<HttpAnalyticsSink>();
        // Sink and key are copied so that the call below runs unlocked: a sink may then call back
        // into the service, and a setSink() meanwhile cannot destroy the one in use. The key is
        // the one current at delivery, not at logging.
        sink = sink_;
        key = apiKey_;
    }
    sink->deliver(event, key);
}

}  // namespace services
