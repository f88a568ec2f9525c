#pragma once

// One cross-promotion news item as the grid delivers it (the grid's "news"
// object with the keys the grid client adds), read into typed properties.
// A plain value: it sends nothing and shows nothing. Main thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "KxMarketing/Grid/KxNewsState.h"

class KxNewsItem {
public:
    using Ptr = std::shared_ptr<KxNewsItem>;
    using Text = std::optional<std::string>;

    // An item of this many seconds is not yet old; one second more is.
    static constexpr double kOldNewsAge = 518400;

    // Reads the dictionary key by key; strings that are missing or not
    // strings are none, "appSession" that is not a number is 0. A null or
    // non-object dictionary gives an empty item.
    explicit KxNewsItem(const std::optional<nlohmann::json>& dict);
    static Ptr newsItemWithDictionary(const std::optional<nlohmann::json>& dict);

    // A full-screen or dialog page URL is set (the empty text included).
    bool isHTMLNews() const;
    // A video URL is set and the item is no HTML item.
    bool isVideoNews() const;
    // Received more than 518400 s ago; an item of unknown age (0) never is.
    bool isOldNews() const;
    bool isAppWithNewsAppIdInstalled() const;
    // Milliseconds since the item arrived, "%.0f".
    std::string getCachedDurationString() const;
    // Sessions since the item arrived, counting that one: "%d".
    std::string getSessionsCountString() const;
    // On a retina display every "194" of the last path component becomes
    // "388"; otherwise the URL unchanged.
    static std::string getRetinaImageUrl(const std::string& url);
    Text getImageUrlForNews() const;
    // What the news-funnel reports need of the item (times from 1970).
    KxNewsReportItem reportItem() const;

    // Seconds since 2001-01-01 00:00 UTC on the wall clock.
    static double now2001();

    const Text& newsTitle() const { return newsTitle_; }
    void setNewsTitle(Text v) { newsTitle_ = std::move(v); }
    const Text& newsDescription() const { return newsDescription_; }
    void setNewsDescription(Text v) { newsDescription_ = std::move(v); }
    const Text& newsImageUrl() const { return newsImageUrl_; }
    void setNewsImageUrl(Text v) { newsImageUrl_ = std::move(v); }
    const Text& newsImageBigUrl() const { return newsImageBigUrl_; }
    void setNewsImageBigUrl(Text v) { newsImageBigUrl_ = std::move(v); }
    const Text& newsActionUrl() const { return newsActionUrl_; }
    void setNewsActionUrl(Text v) { newsActionUrl_ = std::move(v); }
    const Text& newsCloseUrl() const { return newsCloseUrl_; }
    void setNewsCloseUrl(Text v) { newsCloseUrl_ = std::move(v); }
    const Text& newsActionButtonText() const { return newsActionButtonText_; }
    void setNewsActionButtonText(Text v) { newsActionButtonText_ = std::move(v); }
    const Text& newsCloseButtonText() const { return newsCloseButtonText_; }
    void setNewsCloseButtonText(Text v) { newsCloseButtonText_ = std::move(v); }
    const Text& newsAppId() const { return newsAppId_; }
    void setNewsAppId(Text v) { newsAppId_ = std::move(v); }
    const Text& newsConnectivity() const { return newsConnectivity_; }
    void setNewsConnectivity(Text v) { newsConnectivity_ = std::move(v); }
    const Text& newsHTMLUrl() const { return newsHTMLUrl_; }
    void setNewsHTMLUrl(Text v) { newsHTMLUrl_ = std::move(v); }
    const Text& newsHTMLUrlFullPage() const { return newsHTMLUrlFullPage_; }
    void setNewsHTMLUrlFullPage(Text v) { newsHTMLUrlFullPage_ = std::move(v); }
    std::int64_t newsTimestamp() const { return newsTimestamp_; }
    void setNewsTimestamp(std::int64_t v) { newsTimestamp_ = v; }
    const Text& newsId() const { return newsId_; }
    void setNewsId(Text v) { newsId_ = std::move(v); }
    const Text& newsRewardedPush() const { return newsRewardedPush_; }
    void setNewsRewardedPush(Text v) { newsRewardedPush_ = std::move(v); }
    const Text& newsReportingId() const { return newsReportingId_; }
    void setNewsReportingId(Text v) { newsReportingId_ = std::move(v); }
    std::int32_t newsReportingSession() const { return newsReportingSession_; }
    void setNewsReportingSession(std::int32_t v) { newsReportingSession_ = v; }
    const Text& newsVideoUrl() const { return newsVideoUrl_; }
    void setNewsVideoUrl(Text v) { newsVideoUrl_ = std::move(v); }
    const Text& newsImpressionUrl() const { return newsImpressionUrl_; }
    void setNewsImpressionUrl(Text v) { newsImpressionUrl_ = std::move(v); }
    // Seconds since 2001 when the item was received here; 0: unknown.
    double localReceivedTime() const { return localReceivedTime_; }
    void setLocalReceivedTime(double v) { localReceivedTime_ = v; }
    // A slot for a loaded image; nothing fills it.
    const std::shared_ptr<void>& newsUIImage() const { return newsUIImage_; }
    void setNewsUIImage(std::shared_ptr<void> v) { newsUIImage_ = std::move(v); }

private:
    Text newsTitle_;
    Text newsDescription_;
    Text newsImageUrl_;
    Text newsImageBigUrl_;
    Text newsActionUrl_;
    Text newsCloseUrl_;
    Text newsActionButtonText_;
    Text newsCloseButtonText_;
    Text newsAppId_;
    Text newsConnectivity_;
    Text newsHTMLUrl_;
    Text newsHTMLUrlFullPage_;
    std::int64_t newsTimestamp_ = 0;
    Text newsId_;
    Text newsRewardedPush_;
    Text newsReportingId_;
    std::int32_t newsReportingSession_ = 0;
    Text newsVideoUrl_;
    Text newsImpressionUrl_;
    double localReceivedTime_ = 0;
    std::shared_ptr<void> newsUIImage_;
};
