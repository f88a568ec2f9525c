#pragma once

// The app's ad configuration: the table of 39 ad-network identifier keys,
// each value chosen by device family from the deployment configuration
// ("/ads/ids/tablet/<key>" on a tablet, "/ads/ids/phone/<key>" otherwise;
// a key without a value is left out, which switches that network off), the
// offline banner image names, and the launch step that hands the table to
// the ad layer and turns the age the user gave into a consent answer.
// Main thread only.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

class KxDororuvoAdManager {
public:
    using Id = std::optional<std::string>;
    static constexpr const char* kIdsSetting = "/ads/ids/";
    // The age the age screen stores (KxAgeScreeningView::kUserSelectedAgeKey;
    // 0 or absent: never asked) is read only through
    // KxAgeScreeningView::getUserSelectedAge.
    static constexpr int kConsentAge = 14;

    static nlohmann::json getAdsIdsConfig();
    static nlohmann::json getTestAdsIdsConfig();
    // Hands the table to the ad layer; while no consent answer is stored
    // and the user gave an age: 2 under 14, else 1.
    static void initAds();
    static nlohmann::json getKxAdDefaultImageNames();
    static std::string getKeywordsWithParams(const nlohmann::json& params);
    static Id getFAADIntegrationKey() { return std::nullopt; }
    static Id getFAADSecretKey() { return std::nullopt; }
    static Id getBrightRollInterstitialSitePlacementId() { return std::nullopt; }
    static std::optional<nlohmann::json> getAdRequestParams() { return std::nullopt; }

    static Id getAdMobSiteId();
    static Id getAdMobInterstitialSiteId();
    static Id getAdXSiteId();
    static Id getAdXInterstitialSiteId();
    static Id getInMobiSiteId();
    static Id getInMobiInterstitialSiteId();
    static Id getMMediaSiteId();
    static Id getMMediaInterstitialSiteId();
    static Id getMMediaPremiumSiteId();
    static Id getMMediaInterstitialPremiumSiteId();
    static Id getMadHouseApplicationId();
    static Id getMadHouseBannerId();
    static Id getMadHouseInterstitialId();
    static Id getDoMobId();
    static Id getDoMobBannerPosId();
    static Id getDoMobInterstitialId();
    static Id getDoMobInterstitialPosId();
    static Id getChartBoostAppId();
    static Id getChartBoostSignature();
    static Id getMoPubBannerId();
    static Id getMoPubInterstitialId();
    static Id getMoPubPremiumId();
    static Id getMoPubVideoInterstitialId();
    static Id getMoPubFirstInterstitialId();
    static Id getNexageMediationURL();
    static Id getNexageDCN();
    static Id getNexageBannerPos();
    static Id getNexageRTBBannerPos();
    static Id getAdamBannerId();
    static Id getFacebookBannerId();
    static Id getFacebookInterstitialId();
    static Id getLeadBoltDirectDealId();
    static Id getManageInterstitialIds();
    static Id getAdMarvelBannerId();
    static Id getAdMarvelBannerPosId();
    static Id getAdMarvelInterstitialId();
    static Id getAdMarvelInterstitialPosId();
    static Id getAppLovinSDKKey();

private:
    static Id deploymentId(const std::string& key);
};
