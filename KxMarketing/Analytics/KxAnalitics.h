#pragma once

// The app's usage statistics: named events, with or without parameters,
// handed at once to the analytics service client (no queue, no retry).
//
// The class operations reach the client directly; the shared object (the
// app installs its own subclass at launch) serves only the termination hook.
// Main thread.

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

class KxAnalitics {
public:
    KxAnalitics() = default;
    virtual ~KxAnalitics() = default;
    KxAnalitics(const KxAnalitics&) = delete;
    KxAnalitics& operator=(const KxAnalitics&) = delete;

    // The object installed in the app context; when none was installed, a
    // plain KxAnalitics is created, kept and answered.
    static std::shared_ptr<KxAnalitics> sharedKxAnalitics();
    static void setSharedKxAnalitics(std::shared_ptr<KxAnalitics> analytics);

    static void event(const std::string& name);
    // An empty (or non-object) dictionary logs the event without parameters.
    static void event(const std::string& name, const nlohmann::json& args);

    // Hooks of the animation engine; they log nothing.
    static void animStartEvent(const std::string& animationName);
    static void animFinishedEvent(const std::string& animationName);

    // Logs `name` once per run, with {"seqID": n}, n counting the distinct
    // names logged this way in this run from 0.
    static void logOneTimeEvent(const std::string& name);

    // Termination: runs logCustomAppStats().
    void logAppStats();
    virtual void logCustomAppStats();

    static void logReward(const std::string& value);
    static void logNewsletterSubscription(const std::string& value);
    static void logNewsletterSubscriptionEmailSent(const std::string& value);
    static void logPushNotificationsSubscription(const std::string& value);
};
