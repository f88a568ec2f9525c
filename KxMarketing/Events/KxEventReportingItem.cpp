/*
 * Builds, stores and restores one event report. A new item freezes the session count and the news
 * item's session, derives its text parameters from them, and can take more through addParam.
 * encodeWithCoder turns the item into json and initWithCoder rebuilds it, tolerating missing or
 * odd members except the type.
 */
#include "KxMarketing/Events/KxEventReportingItem.h"

#include <algorithm>
#include <limits>

#include "KxMarketing/Events/KxSessionCounter.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/Clock.h"

using json = nlohmann::json;

namespace {

std::int32_t toInt32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

std::int32_t intMember(const json& a, const char* key) {
    auto it = a.find(key);
    if (it == a.end() || !it->is_number_integer()) return 0;
    // Unsigned values are capped before the cast: 18446744073709551615 cast straight to a signed
    // type would turn into -1, while here it ends as 2147483647.
    if (it->is_number_unsigned()) return toInt32(static_cast<std::int64_t>(
        std::min<std::uint64_t>(it->get<std::uint64_t>(), std::numeric_limits<std::int32_t>::max())));
    return toInt32(it->get<std::int64_t>());
}

std::string countString(std::int64_t value) { return std::to_string(value); }

}  // namespace

KxEventReportingItem::Ptr KxEventReportingItem::initWithType(const std::string& type,
                                                             const std::optional<KxNewsReportItem>& news) {
    return std::make_shared<KxEventReportingItem>(type, news);
}

KxEventReportingItem::KxEventReportingItem(const std::string& type, const std::optional<KxNewsReportItem>& news)
    : type_(type) {
    if (news) newsSession_ = news->newsReportingSession;
    // Both session fields have to be set before "sessions" is added below, since its text is
    // computed from them.
    session_ = toInt32(KxSessionCounter::getCount());
    addParam(KxUtils::getDurationStringInMs(foundation::Clock::now()), "rts");
    addParam(getEventSessionsCountString(), "sessions");
    addParam(KxSessionCounter::getSessionDurationStringInMs(), "sessionDuration");
    if (news) {
        addParam(news->newsReportingId, "reportingId");
        addParam(news->newsId, "newsId");
        addParam(news->rewardedPush, "rp");
        if (news->receivedTime > 0) addParam(news->getCachedDurationString(), "cacheDuration");
    }
}

void KxEventReportingItem::addParams(const json& params) {
    if (!params.is_object()) return;
    for (const auto& [key, value] : params.items())
        if (value.is_string()) addParam(value.get<std::string>(), key);
}

void KxEventReportingItem::addParam(const Text& value, const Text& key) {
    if (!value || !key) return;
    // A later value under the same name replaces the earlier one.
    params_[*key] = *value;
}

json KxEventReportingItem::encodeWithCoder() const {
    return {{"kType", type_},
            {"kSession", session_},
            {"kNewsSession", newsSession_},
            {"kParams", params_},
            {"kRetryC", retryCount_}};
}

KxEventReportingItem::Ptr KxEventReportingItem::initWithCoder(const json& a) {
    if (!a.is_object()) return nullptr;
    auto type = a.find("kType");
    if (type == a.end() || !type->is_string()) return nullptr;
    // make_shared cannot reach the private default constructor. The public one would also stamp a
    // restored item with today's session and times.
    Ptr item(new KxEventReportingItem());
    item->type_ = type->get<std::string>();
    item->session_ = intMember(a, "kSession");
    item->newsSession_ = intMember(a, "kNewsSession");
    // A missing or non-integer count reads as 0, and a negative one is raised to 0.
    item->retryCount_ = std::max(0, intMember(a, "kRetryC"));
    if (auto it = a.find("kParams"); it != a.end()) item->addParams(*it);
    return item;
}

std::string KxEventReportingItem::getDescription() const {
    // Works on a copy, so the item keeps its "uid". Erasing by key throws unless the json is an
    // object, so setParams must be given one.
    json shown = params_;
    shown.erase("uid");  // ids never go to a log
    return type_ + "," + std::to_string(session_) + "," + std::to_string(newsSession_) + "," +
           std::to_string(retryCount_) + "," + shown.dump();
}

std::string KxEventReportingItem::getCurrentSessionsCountString() const {
    // Reads the live count, so the result grows with later sessions: news session 5 and a count of
    // 9 give "5".
    return countString(KxSessionCounter::getCount() - newsSession_ + 1);
}

std::string KxEventReportingItem::getEventSessionsCountString() const {
    // Uses the frozen session: 7 with news session 5 gives "3". Widening to 64 bits first keeps
    // the subtraction from overflowing.
    return countString(static_cast<std::int64_t>(session_) - newsSession_ + 1);
}
