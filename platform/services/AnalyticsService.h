#pragma once

// The analytics service client: a session started with an application key,
// named events with optional parameters, and timed events whose end reports
// how long they lasted. Every event goes to a sink; the default sink posts it
// as JSON to the service's base URL from the deployment configuration
// ("/analytics/baseURL"), and tests install a recording sink instead.
//
// The client keeps no queue and retries nothing: an event that cannot be
// delivered is gone. Events logged before the session starts reach the sink
// without a key; the HTTP sink drops them.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/foundation/Clock.h"

namespace services {

struct AnalyticsEvent {
    enum class Kind {
        SessionStart,  // the session began (no name)
        Event,         // a plain event
        TimedStart,    // a timed event began
        TimedEnd,      // a timed event ended; `duration` is set
    };
    Kind kind = Kind::Event;
    std::string name;
    nlohmann::json parameters = nlohmann::json::object();
    foundation::Date date = 0;
    double duration = 0;  // seconds, TimedEnd only
};

const char* analyticsEventKindName(AnalyticsEvent::Kind kind);

// Where the client's events go. Called on the main thread.
class AnalyticsSink {
public:
    virtual ~AnalyticsSink() = default;
    // `apiKey` is empty before the session starts. Never log it.
    virtual void deliver(const AnalyticsEvent& event, const std::string& apiKey) = 0;
};

// Posts each event to <baseURL>/events as a JSON object
//   {"type": "event" | "timedStart" | "timedEnd" | "sessionStart",
//    "name": ..., "parameters": {...}, "date": seconds, "duration": seconds}
// with the application key in the header "X-Analytics-Key". Nothing is sent
// without a base URL or without a key. Answers are ignored.
class HttpAnalyticsSink : public AnalyticsSink {
public:
    static constexpr const char* kBaseURLSetting = "/analytics/baseURL";
    static constexpr const char* kKeyHeader = "X-Analytics-Key";

    HttpAnalyticsSink();
    ~HttpAnalyticsSink() override;
    void deliver(const AnalyticsEvent& event, const std::string& apiKey) override;
    // Posts still in flight.
    int pendingCount() const;

private:
    struct Post;
    std::vector<std::unique_ptr<Post>> posts_;
    void finished(Post* post);
};

// Keeps every delivered event in memory (tests).
class RecordingAnalyticsSink : public AnalyticsSink {
public:
    void deliver(const AnalyticsEvent& event, const std::string& apiKey) override;
    std::vector<AnalyticsEvent> events() const;
    // The key each event came with, in the same order.
    std::vector<std::string> keys() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<AnalyticsEvent> events_;
    std::vector<std::string> keys_;
};

// The process-wide client, one per app context. Callable from any thread:
// events are delivered to the sink on the main run loop's thread (at once when
// called there).
class AnalyticsService {
public:
    static AnalyticsService& shared();

    // Installs the sink (none: back to the HTTP sink).
    void setSink(std::shared_ptr<AnalyticsSink> sink);
    std::shared_ptr<AnalyticsSink> sink() const;

    // Starts the session with the application key; a second start replaces
    // the key and starts a new session.
    void startSession(const std::string& apiKey);
    bool hasSession() const;
    // Whether the service reports the session when the app closes or pauses.
    void setSessionReportOnCloseEnabled(bool enabled);
    void setSessionReportOnPauseEnabled(bool enabled);
    bool sessionReportOnCloseEnabled() const;
    bool sessionReportOnPauseEnabled() const;

    void logEvent(const std::string& name);
    // A non-object `parameters` counts as none. With `timed`, the event is
    // remembered until endTimedEvent() with the same name.
    void logEvent(const std::string& name, const nlohmann::json& parameters, bool timed = false);
    // Ends a timed event: a TimedEnd with the seconds since its start and
    // the given parameters. Nothing happens for a name that is not running.
    void endTimedEvent(const std::string& name, const nlohmann::json& parameters = nlohmann::json::object());

private:
    AnalyticsService() = default;
    void deliver(AnalyticsEvent event);

    mutable std::mutex mutex_;
    std::shared_ptr<AnalyticsSink> sink_;
    std::string apiKey_;
    bool reportOnClose_ = true;
    bool reportOnPause_ = true;
    std::map<std::string, foundation::Date> timed_;
};

}  // namespace services
