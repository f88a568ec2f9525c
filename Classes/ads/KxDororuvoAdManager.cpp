/*
 * Builds the identifier table for the ad layer out of the deployment configuration and passes on
 * the user's age as a consent answer. Each getter names one configuration key, deploymentId adds
 * the device family to it, and getAdsIdsConfig gathers the results under the keys the ad layer is
 * given. Nothing is cached here, so every call reads the configuration again. initAds is the step
 * that ties this together: it hands over the table first and then settles consent.
 */
#include "Classes/ads/KxDororuvoAdManager.h"

#include "Classes/promo/KxAgeScreeningView.h"
#include "KxAds/BannerAds/KxAdManager.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/DeviceProfile.h"

using nlohmann::json;

// The key is joined to the setting prefix and the family: "admob_id" is looked up as
// "/ads/ids/tablet/admob_id" on a tablet and as "/ads/ids/phone/admob_id" elsewhere. There is no
// fallback from one family to the other, so an id needed on both must be configured twice.
KxDororuvoAdManager::Id KxDororuvoAdManager::deploymentId(const std::string& key) {
    const char* family = foundation::DeviceProfile::current().isTablet() ? "tablet/" : "phone/";
    return foundation::Config::shared().string(std::string(kIdsSetting) + family + key);
}

json KxDororuvoAdManager::getAdsIdsConfig() {
    // All getters run while this array is built, before any entry is filtered. Some ids fill two
    // keys: the MadHouse application id serves both "madhouse_id" and "madhouse_interstitial_id",
    // and the AdX, DoMob and AdMarvel position getters share values in the same way. Changing one
    // of those settings therefore changes banners and interstitials together.
    const std::pair<const char*, Id> entries[] = {
        {"admob_id", getAdMobSiteId()},
        {"admob_interstitial_id", getAdMobInterstitialSiteId()},
        {"adx_id", getAdXSiteId()},
        {"adx_interstitial_id", getAdXInterstitialSiteId()},
        {"inmobi_id", getInMobiSiteId()},
        {"inmobi_interstitial_id", getInMobiInterstitialSiteId()},
        {"mmedia_id", getMMediaSiteId()},
        {"millenialmedia_interstitial_id", getMMediaInterstitialSiteId()},
        {"mmedia_premium_id", getMMediaPremiumSiteId()},
        {"millenialmedia_interstitial_premium_id", getMMediaInterstitialPremiumSiteId()},
        {"madhouse_id", getMadHouseApplicationId()},
        {"madhouse_pos_id", getMadHouseBannerId()},
        {"madhouse_interstitial_id", getMadHouseApplicationId()},
        {"madhouse_interstitial_pos_id", getMadHouseInterstitialId()},
        {"domob_id", getDoMobId()},
        {"domob_pos_id", getDoMobBannerPosId()},
        {"domob_interstitial_id", getDoMobInterstitialId()},
        {"domob_interstitial_pos_id", getDoMobInterstitialPosId()},
        {"chartboost_appid", getChartBoostAppId()},
        {"chartboost_signature", getChartBoostSignature()},
        {"mopub_id", getMoPubBannerId()},
        {"mopub_interstitial_id", getMoPubInterstitialId()},
        {"mopub_premium_id", getMoPubPremiumId()},
        {"mopub_video_interstitial_id", getMoPubVideoInterstitialId()},
        {"mopub_first_interstitial_id", getMoPubFirstInterstitialId()},
        {"nexage_url", getNexageMediationURL()},
        {"nexage_dcn", getNexageDCN()},
        {"nexage_banner_pos", getNexageBannerPos()},
        {"nexage_rtb_banner_pos", getNexageRTBBannerPos()},
        {"adam_id", getAdamBannerId()},
        {"fb_id", getFacebookBannerId()},
        {"fb_interstitial_id", getFacebookInterstitialId()},
        {"leadbolt_directdeal_id", getLeadBoltDirectDealId()},
        {"manage_interstitial_id", getManageInterstitialIds()},
        {"admarvel_id", getAdMarvelBannerId()},
        {"admarvel_pos_id", getAdMarvelBannerPosId()},
        {"admarvel_interstitial_id", getAdMarvelInterstitialId()},
        {"admarvel_interstitial_pos_id", getAdMarvelInterstitialPosId()},
        {"applovin_sdk_key", getAppLovinSDKKey()},
    };
    // Starting from an object makes the result {} rather than null when no id is configured.
    json ids = json::object();
    for (const auto& [key, value] : entries) {
        // Only presence is tested. A key whose getter returns nullopt is not written at all,
        // instead of being written as null.
        if (value) ids[key] = *value;
    }
    return ids;
}

// A small table with just three MoPub keys. It uses the same getters as the full table, so the
// values are the deployment's own ids and not separate test ids.
json KxDororuvoAdManager::getTestAdsIdsConfig() {
    json ids = json::object();
    if (auto v = getMoPubBannerId()) ids["mopub_id"] = *v;
    if (auto v = getMoPubInterstitialId()) ids["mopub_interstitial_id"] = *v;
    if (auto v = getMoPubPremiumId()) ids["mopub_premium_id"] = *v;
    return ids;
}

void KxDororuvoAdManager::initAds() {
    // The table is handed over on every call, before the early returns below, so a missing age or
    // an answer already stored does not hold it back.
    KxAdManager::setAdsSiteIds(getAdsIdsConfig());
    // A stored answer wins: an age that changes later does not overwrite it here.
    if (KxAdManager::getAgeGateResponse() != KxAdManager::kNotAnswered) return;
    const int age = KxAgeScreeningView::getUserSelectedAge();
    // Age 0 means no age was given. Returning leaves the answer open, so a later call can still
    // settle it once an age exists.
    if (age == 0) return;
    // The limit itself is allowed: 13 gives kRefused and 14 gives kAllowed.
    KxAdManager::setAgeGateResponse(age < kConsentAge ? KxAdManager::kRefused : KxAdManager::kAllowed);
}

json KxDororuvoAdManager::getKxAdDefaultImageNames() {
    const bool tablet = foundation::DeviceProfile::current().isTablet();
    const bool retina = KxUtils::isRetinaDisplay();
    // The retina picture has twice the width and height of the plain one: 728x90 becomes 1456x180
    // on a tablet, and 320x50 becomes 640x100 on a phone. The result is an array although it holds
    // one name.
    const char* name = tablet ? (retina ? "zibbo_offline_1456x180.jpg" : "zibbo_offline_728x90.jpg")
                              : (retina ? "zibbo_offline_640x100.jpg" : "zibbo_offline_320x50.jpg");
    return json::array({name});
}

std::string KxDororuvoAdManager::getKeywordsWithParams(const json& params) {
    return KxAdManager::getKeywordsWithParams(params);
}

// In most of these getters the configuration key is also the table key. The exceptions are those
// that call another getter, the MadHouse application id, which is used for two table keys, and the
// Leadbolt one, which reads no setting.
KxDororuvoAdManager::Id KxDororuvoAdManager::getAdMobSiteId() { return deploymentId("admob_id"); }
KxDororuvoAdManager::Id KxDororuvoAdManager::getAdMobInterstitialSiteId() { return deploymentId("admob_interstitial_id"); }
KxDororuvoAdManager::Id KxDororuvoAdManager::getAdXSiteId() { return deploymentId("adx_id"); }
// AdX interstitials share the banner's id, so an "adx_interstitial_id" in the configuration is not
// read.
KxDororuvoAdManager::Id KxDororuvoAdManager::getAdXInterstitialSiteId() { return getAdXSiteId(); }
KxDororuvoAdManager::Id KxDororuvoAdManager::getInMobiSiteId() { return deploymentId("inmobi_id"); }
KxDororuvoAdManager::Id KxDororuvoAdManager::getInMobiInterstitialSiteId() { return deploymentId("inmobi_interstitial_id"); }
KxDororuvoAdManager::Id KxDororuvoAdManager::getMMediaSiteId() { return deploymentId("mmedia_id"); }
KxDororuvoAdManager::Id KxDororuvoAdManager::getMMediaInterstitialSiteId() { return deploymentId("millenialmedia_interstitial_id"); }
KxDororuvoAdManager::Id KxDororuvoAdManager::getMMediaPremiumSiteId() { return deploymentId("mmedia_premium_id"); }
KxDororuvoAdManager::Id KxDororuvoAdManager::getMMediaInterstitialPremiumSiteId() { return deploymentId("millenialmedia_interstitial_premium_id"); }
KxDororuvoAdManager::Id KxDororuvoAdManager::getMadHouseApplicationId() { return deploymentId("madhouse_id"); }
KxDororuvoAdManager::Id KxDororuvoAdManager::getMadHouseBannerId() { return deploymentId("madhouse_pos_id"); }
KxDororuvoAdManager::Id KxDororuvoAdManager::getMadHouseInterstitialId() { return deploymentId("madhouse_interstitial_pos_id"); }
KxDororuvoAdManager::Id KxDororuvoAdManager::getDoMobId() { return deploymentId("domob_id"); }
KxDororuvoAdManager::Id KxDororuvoAdManager::getDoMobBannerPosId() { return deploymentId("domob_pos_id"); }
// The DoMob interstitial reuses the general id; only its position id below has a setting of its
// own.
KxDororuvoAdManager::Id KxDororuvoAdManager::getDoMobInterstitialId() { return getDoMobId(); }
KxDororuvoAdManager::Id KxDororuvoAdManager::getDoMobInterstitialPosId() { return deploymentId("domob_interstitial_pos_id"); }
KxDororuvoAdManager::Id KxDororuvoAdManager::getChartBoostAppId() { return deploymentId("chartboost_appid"); }
// The app id and the signature are looked up independently, so a configuration with just one of
// them puts just that one in the table.
KxDororuvoAdManager::Id KxDororuvoAdManager::getChartBoostSignature() { return deploymentId("chartboost_signature"); }
KxDororuvoAdManager::Id KxDororuvoAdManager::getMoPubBannerId() { return deploymentId("mopub_id"); }
KxDororuvoAdManager::Id KxDororuvoAdManager::getMoPubInterstitialId() { return deploymentId("mopub_interstitial_id"); }
KxDororuvoAdManager::Id KxDororuvoAdManager::getMoPubPremiumId() { return deploymentId("mopub_premium_id"); }
KxDororuvoAdManager::Id KxDororuvoAdManager::getMoPubVideoInterstitialId() { return deploymentId("mopub_video_interstitial_id"); }
KxDororuvoAdManager::Id KxDororuvoAdManager::getMoPubFirstInterstitialId() { return deploymentId("mopub_first_interstitial_id"); }
KxDororuvoAdManager::Id KxDororuvoAdManager::getNexageMediationURL() { return deploymentId("nexage_url"); }
KxDororuvoAdManager::Id KxDororuvoAdManager::getNexageDCN() { return deploymentId("nexage_dcn"); }
KxDororuvoAdManager::Id KxDororuvoAdManager::getNexageBannerPos() { return deploymentId("nexage_banner_pos"); }
KxDororuvoAdManager::Id KxDororuvoAdManager::getNexageRTBBannerPos() { return deploymentId("nexage_rtb_banner_pos"); }
KxDororuvoAdManager::Id KxDororuvoAdManager::getAdamBannerId() { return deploymentId("adam_id"); }
KxDororuvoAdManager::Id KxDororuvoAdManager::getFacebookBannerId() { return deploymentId("fb_id"); }
KxDororuvoAdManager::Id KxDororuvoAdManager::getFacebookInterstitialId() { return deploymentId("fb_interstitial_id"); }
// No direct-deal id in this app: the Leadbolt provider never loads.
KxDororuvoAdManager::Id KxDororuvoAdManager::getLeadBoltDirectDealId() { return std::nullopt; }
KxDororuvoAdManager::Id KxDororuvoAdManager::getManageInterstitialIds() { return deploymentId("manage_interstitial_id"); }
KxDororuvoAdManager::Id KxDororuvoAdManager::getAdMarvelBannerId() { return deploymentId("admarvel_id"); }
KxDororuvoAdManager::Id KxDororuvoAdManager::getAdMarvelBannerPosId() { return deploymentId("admarvel_pos_id"); }
KxDororuvoAdManager::Id KxDororuvoAdManager::getAdMarvelInterstitialId() { return deploymentId("admarvel_interstitial_id"); }
// Unlike the AdMarvel interstitial id, the position is shared with the banner, so
// "admarvel_pos_id" governs both.
KxDororuvoAdManager::Id KxDororuvoAdManager::getAdMarvelInterstitialPosId() { return getAdMarvelBannerPosId(); }
KxDororuvoAdManager::Id KxDororuvoAdManager::getAppLovinSDKKey() { return deploymentId("applovin_sdk_key"); }
