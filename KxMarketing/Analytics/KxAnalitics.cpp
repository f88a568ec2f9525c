/*
 * Forwards named events to the analytics client; the specialised loggers differ in event name and
 * parameter key and go through event(). One-time events first pass a record of names kept in the
 * app context, apart from the shared object, so they work whether or not one is installed.
 * logAppStats reaches a subclass through the virtual logCustomAppStats, which does nothing here.
 */
#include "KxMarketing/Analytics/KxAnalitics.h"

#include <unordered_set>

#include "platform/foundation/Context.h"
#include "platform/services/AnalyticsService.h"

namespace {

// The names logged once in this run and their count, per app context.
struct OneTimeEvents {
    // 50 is the initial bucket count, not a limit; the set starts empty.
    std::unordered_set<std::string> names = std::unordered_set<std::string>(50);
    std::int32_t counter = 0;
};

}  // namespace

std::shared_ptr<KxAnalitics> KxAnalitics::sharedKxAnalitics() {
    return foundation::Context::current().findOrCreate<KxAnalitics>([] { return std::make_shared<KxAnalitics>(); });
}

void KxAnalitics::setSharedKxAnalitics(std::shared_ptr<KxAnalitics> analytics) {
    foundation::Context::current().provide<KxAnalitics>(std::move(analytics));
}

void KxAnalitics::event(const std::string& name) { services::AnalyticsService::shared().logEvent(name); }

void KxAnalitics::event(const std::string& name, const nlohmann::json& args) {
    services::AnalyticsService::shared().logEvent(name, args.is_object() ? args : nlohmann::json::object());
}

void KxAnalitics::animStartEvent(const std::string&) {}

void KxAnalitics::animFinishedEvent(const std::string&) {}

void KxAnalitics::logOneTimeEvent(const std::string& name) {
    auto& once = foundation::Context::current().object<OneTimeEvents>();
    // A repeated name leaves before the counter moves: logging "a", "b", "a" sends seqID 0 and 1,
    // then nothing.
    if (once.names.count(name)) return;
    once.names.insert(name);
    event(name, {{"seqID", once.counter}});
    ++once.counter;
}

void KxAnalitics::logAppStats() { logCustomAppStats(); }

void KxAnalitics::logCustomAppStats() {}

void KxAnalitics::logReward(const std::string& value) { event("RewardStats", {{"reward", value}}); }

void KxAnalitics::logNewsletterSubscription(const std::string& value) {
    event("SubscribeToNewsletter", {{"subscribeMenu", value}});
}

void KxAnalitics::logNewsletterSubscriptionEmailSent(const std::string& value) {
    event("SubscribeToNewsletterMailSent", {{"questionNum", value}});
}

void KxAnalitics::logPushNotificationsSubscription(const std::string& value) {
    event("PushNotifications2", {{"subscribed", value}});
}
