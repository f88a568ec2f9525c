/*
 * Turns the grid's news dictionary into typed fields and answers questions derived from them:
 * which kind of screen the item needs, how old it is, which image fits the display. Construction
 * leaves the received time at 0, so it has to be set afterwards for the age and the cached
 * duration to mean anything. Times are held in seconds since 2001, and reportItem() shifts the
 * received time to 1970.
 */
#include "KxMarketing/News/KxNewsItem.h"

#include <cstdio>

#include "KxMarketing/Events/KxSessionCounter.h"
#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/Grid/KxAppsGridItem.h"
#include "KxMarketing/Utils/KxJSONArrayExt.h"
#include "KxMarketing/Utils/KxURLUtils.h"
#include "platform/foundation/Clock.h"

double KxNewsItem::now2001() { return foundation::Clock::now() - foundation::kReferenceDate1970; }

KxNewsItem::KxNewsItem(const std::optional<nlohmann::json>& dict) {
    if (!dict || !dict->is_object()) return;
    auto text = [&](const char* key) { return KxJSONArrayExt::getStringFromJSONDict(*dict, key); };
    newsTitle_ = text("title");
    newsDescription_ = text("description");
    newsImageUrl_ = text("imageUrl");
    newsImageBigUrl_ = text("imageBigUrl");
    newsActionUrl_ = text("url");
    newsCloseUrl_ = text("closeUrl");
    newsActionButtonText_ = text("okButtonText");
    newsCloseButtonText_ = text("closeButtonText");
    newsAppId_ = text("appId");
    newsConnectivity_ = text("requiredConnectivity");
    newsHTMLUrl_ = text("dialogNewsHtmlUrl");
    newsHTMLUrlFullPage_ = text("fullScreenNewsHtmlUrl");
    newsTimestamp_ = KxNewsState::timestampOf(*dict);
    // The reporting fields are parsed by the report type itself, so an item and a report read from
    // one dictionary agree.
    auto report = KxNewsReportItem::fromDictionary(*dict);
    newsId_ = std::move(report.newsId);
    newsRewardedPush_ = std::move(report.rewardedPush);
    newsReportingId_ = std::move(report.newsReportingId);
    newsReportingSession_ = report.newsReportingSession;
    newsVideoUrl_ = text("videoUrl");
    newsImpressionUrl_ = text("impUrl");
}

KxNewsItem::Ptr KxNewsItem::newsItemWithDictionary(const std::optional<nlohmann::json>& dict) {
    return std::make_shared<KxNewsItem>(dict);
}

bool KxNewsItem::isHTMLNews() const { return newsHTMLUrl_.has_value() || newsHTMLUrlFullPage_.has_value(); }

bool KxNewsItem::isVideoNews() const { return newsVideoUrl_.has_value() && !isHTMLNews(); }

bool KxNewsItem::isOldNews() const {
    // 518400 s is six days. Without the test for 0, an unknown arrival would count as 2001 and
    // look old.
    return localReceivedTime_ != 0 && localReceivedTime_ + kOldNewsAge < now2001();
}

bool KxNewsItem::isAppWithNewsAppIdInstalled() const {
    // An id of fewer than two characters is answered as not installed, without a lookup.
    if (!newsAppId_ || newsAppId_->size() < 2) return false;
    return KxAppsGridItem::initWithAppId(*newsAppId_)->isAppInstalled();
}

std::string KxNewsItem::getCachedDurationString() const {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f", (now2001() - localReceivedTime_) * 1000.0);
    return buf;
}

std::string KxNewsItem::getSessionsCountString() const {
    // With the counter at 12 and an item from session 10, 12 - 10 + 1 gives "3".
    std::int64_t sessions = KxSessionCounter::getCount() - newsReportingSession_ + 1;
    return std::to_string(static_cast<std::int32_t>(sessions));
}

std::string KxNewsItem::getRetinaImageUrl(const std::string& url) {
    if (!KxAppsGrid::isRetinaDisplay()) return url;
    auto slash = url.rfind('/');
    std::string last = slash == std::string::npos ? url : url.substr(slash + 1);
    if (last.find("194") == std::string::npos) return url;
    // "a194/b194.png" becomes "a194/b388.png". Both numbers have three digits, so the search
    // resumes at + 3, just past the replaced text.
    for (size_t at = last.find("194"); at != std::string::npos; at = last.find("194", at + 3)) last.replace(at, 3, "388");
    return KxURLUtils::replaceLastPathComponentInUrl(url, last);
}

KxNewsItem::Text KxNewsItem::getImageUrlForNews() const {
    // Presence alone decides, so an empty big URL still wins over a filled small one.
    const Text& url = newsImageBigUrl_ ? newsImageBigUrl_ : newsImageUrl_;
    if (!url) return std::nullopt;
    return getRetinaImageUrl(*url);
}

KxNewsReportItem KxNewsItem::reportItem() const {
    KxNewsReportItem out;
    out.newsReportingSession = newsReportingSession_;
    out.newsReportingId = newsReportingId_;
    out.newsId = newsId_;
    out.rewardedPush = newsRewardedPush_;
    // An unknown time stays 0; adding the offset would turn it into a date in 2001.
    out.receivedTime = localReceivedTime_ == 0 ? 0 : localReceivedTime_ + foundation::kReferenceDate1970;
    return out;
}
