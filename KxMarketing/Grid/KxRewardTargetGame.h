#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

// One of the maker's apps that can receive a reward from this one through a
// signed reward link ("<appId>://reward/?..."). The grid document lists them;
// the process keeps the list of the last parse. Main thread only.
class KxRewardTargetGame {
public:
    using Ptr = std::shared_ptr<KxRewardTargetGame>;

    // Builds the reward link for this game and asks the system to open it;
    // false when no link can be made or the target cannot be opened.
    bool openTheTargetAppWithRewardValue(std::int32_t value, const std::optional<std::string>& payload) const;
    // The game's app is installed ("<appId>://" can be opened).
    static bool isGameInstalledAndOK(const KxRewardTargetGame& game);
    // The first game of the list when it is installed.
    static Ptr getGame();
    static const std::vector<Ptr>& getAllGames();
    // Replaces the list: every object element with a text "appId" and a
    // "rate" text above 0 (a rate that is not a text counts as 0). None: an
    // empty list.
    static void parseRewardTargetGames(const std::optional<nlohmann::json>& array);

    float rate() const { return rate_; }
    void setRate(float v) { rate_ = v; }
    const std::optional<std::string>& appId() const { return appId_; }
    void setAppId(std::optional<std::string> v) { appId_ = std::move(v); }
    const std::optional<std::string>& appIconUrl() const { return appIconUrl_; }
    void setAppIconUrl(std::optional<std::string> v) { appIconUrl_ = std::move(v); }

private:
    float rate_ = 0.0f;
    std::optional<std::string> appId_;
    std::optional<std::string> appIconUrl_;
};
