#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "KxMarketing/Grid/KxNewsState.h"

// One report of the news-funnel channel: its type (the last path segment of
// the request), the session counts it belongs to, its text parameters and
// how often sending it failed.
class KxEventReportingItem {
public:
    using Ptr = std::shared_ptr<KxEventReportingItem>;
    using Text = std::optional<std::string>;

    // The type, the session counts, "rts", "sessions", "sessionDuration",
    // and with a news item its "reportingId", "newsId", "rp" (each when it
    // has one) and "cacheDuration" (when its received time is known).
    static Ptr initWithType(const std::string& type, const std::optional<KxNewsReportItem>& news);
    KxEventReportingItem(const std::string& type, const std::optional<KxNewsReportItem>& news);

    // Merges the dictionary's text members; anything else does nothing.
    void addParams(const nlohmann::json& params);
    // Adds nothing when the value or the name is missing.
    void addParam(const Text& value, const Text& key);

    // "kType", "kSession", "kNewsSession", "kParams", "kRetryC".
    nlohmann::json encodeWithCoder() const;
    // None when the archive has no text "kType".
    static Ptr initWithCoder(const nlohmann::json& archive);

    // "%@,%d,%d,%d,%@" of type, session, news session, retry count and
    // parameters (without the user id), for logs.
    std::string getDescription() const;
    std::string description() const { return getDescription(); }
    // The session count now − the news session + 1, "%d".
    std::string getCurrentSessionsCountString() const;
    // The item's session − the news session + 1, "%d".
    std::string getEventSessionsCountString() const;

    // --- fields ---
    const std::string& type() const { return type_; }
    void setType(std::string v) { type_ = std::move(v); }
    std::int32_t retryCount() const { return retryCount_; }
    void setRetryCount(std::int32_t v) { retryCount_ = v; }
    std::int32_t session() const { return session_; }
    void setSession(std::int32_t v) { session_ = v; }
    std::int32_t newsSession() const { return newsSession_; }
    void setNewsSession(std::int32_t v) { newsSession_ = v; }
    // An object of texts.
    const nlohmann::json& params() const { return params_; }
    void setParams(nlohmann::json v) { params_ = std::move(v); }

private:
    KxEventReportingItem() = default;

    std::string type_;
    std::int32_t retryCount_ = 0;
    std::int32_t session_ = 0;
    std::int32_t newsSession_ = 0;
    nlohmann::json params_ = nlohmann::json::object();
};
