#include "KxMarketing/Analytics/KxAnalitics.h"

#include <unordered_set>

#include "platform/services/AnalyticsService.h"

namespace {

std::shared_ptr<KxAnalitics>& sharedSlot() {
    static std::shared_ptr<KxAnalitics> shared;
    return shared;
}

// The names logged once in this run and their count.
std::unordered_set<std::string>* gOneTimeNames = nullptr;
std::int32_t gOneTimeCounter = 0;

}  // namespace

std::shared_ptr<KxAnalitics> KxAnalitics::sharedKxAnalitics() {
    auto& slot = sharedSlot();
    if (!slot) slot = std::make_shared<KxAnalitics>();
    return slot;
}

void KxAnalitics::setSharedKxAnalitics(std::shared_ptr<KxAnalitics> analytics) {
    sharedSlot() = std::move(analytics);
}

void KxAnalitics::event(const std::string& name) { services::AnalyticsService::shared().logEvent(name); }

void KxAnalitics::event(const std::string& name, const nlohmann::json& args) {
    services::AnalyticsService::shared().logEvent(name, args.is_object() ? args : nlohmann::json::object());
}

void KxAnalitics::animStartEvent(const std::string&) {}

void KxAnalitics::animFinishedEvent(const std::string&) {}

void KxAnalitics::logOneTimeEvent(const std::string& name) {
    if (!gOneTimeNames) {
        static std::unordered_set<std::string> names(50);
        gOneTimeNames = &names;
    }
    if (gOneTimeNames->count(name)) return;
    gOneTimeNames->insert(name);
    event(name, {{"seqID", gOneTimeCounter}});
    ++gOneTimeCounter;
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
