#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "KxMarketing/Grid/KxAppsGrid.h"

// The app's own grid client: the grid request's REST path for the device
// family, the refresh intervals, the video-gallery flag, the toy parameters
// of the request, and the app's own keys of the grid document. Every part of
// the app reaches the grid through sharedRivuDodiRidi(), which installs this
// class as the library's shared grid object.
class RivuDodiRidi : public KxAppsGrid {
public:
    static constexpr const char* kVideoButtonBadgeKey = "VIDEO_BUTTON_BADGE";
    static constexpr const char* kPhoneGridPath = "/rest/fluffkins/v2/iPhone/";
    static constexpr const char* kTabletGridPath = "/rest/fluffkins/v2/iPad/";
    static constexpr double kGridRefreshInterval = 86400.0;
    static constexpr double kPushTokenRefreshInterval = 604800.0;

    // Creates and installs the app's grid object unless a shared grid object
    // exists already; answers the shared grid object (a plain grid that the
    // base accessor made before stays and is answered).
    static KxAppsGrid& sharedRivuDodiRidi();
    // The same object typed as the app's grid: the app's keys of the grid
    // document are read from it. None when a plain grid stands in.
    static RivuDodiRidi* sharedAppGrid();

    // The base parser, then "iOSFBSharing", "infoShopUrl", "infoWebsiteUrl",
    // the promo video's keys, "videoButtonBadge" (fresh documents only),
    // "iosVideoShare" and "iosImageShare" (kept when absent or empty).
    void updateAppsGridWithJSONDict(const std::optional<nlohmann::json>& dict, bool isCachedData) override;
    // Clears the rewarded-push flag of the shared grid object.
    void updateGridItemsCallbackSuccess(bool firstGrid) override;
    void updateGridItemsCallbackFailed(bool firstGrid) override;

    // "1024" on tablets, else "960" on a retina display, else "480".
    static std::string getDisplayResolutionStr();

    // The promo-video manager reads its own keys of every document, cached or
    // fresh (KxMediaPromo::updateKxMediaPromo on the shared promo manager).
    // Installed in the app context by the app; optional: without it the keys
    // are not read.
    class MediaPromoUpdater {
    public:
        virtual ~MediaPromoUpdater() = default;
        virtual void updateKxMediaPromo(const nlohmann::json& document) = 0;
    };

    // --- fields ---
    const std::optional<std::vector<std::string>>& shareVideoPriorityList() const { return shareVideoPriorityList_; }
    void setShareVideoPriorityList(std::optional<std::vector<std::string>> v) { shareVideoPriorityList_ = std::move(v); }
    const std::optional<nlohmann::json>& shareImagePriorityList() const { return shareImagePriorityList_; }
    void setShareImagePriorityList(std::optional<nlohmann::json> v) { shareImagePriorityList_ = std::move(v); }
    const Text& infoShopUrl() const { return infoShopUrl_; }
    void setInfoShopUrl(Text v) { infoShopUrl_ = std::move(v); }
    const Text& infoWebsiteUrl() const { return infoWebsiteUrl_; }
    void setInfoWebsiteUrl(Text v) { infoWebsiteUrl_ = std::move(v); }
    bool isiOSFBSharingEnabled() const { return isiOSFBSharingEnabled_; }
    void setIsiOSFBSharingEnabled(bool v) { isiOSFBSharingEnabled_ = v; }

private:
    std::optional<std::vector<std::string>> shareVideoPriorityList_;
    std::optional<nlohmann::json> shareImagePriorityList_;
    bool isiOSFBSharingEnabled_ = false;
    Text infoShopUrl_;
    Text infoWebsiteUrl_;
};
