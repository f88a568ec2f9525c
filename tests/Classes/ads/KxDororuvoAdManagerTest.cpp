/*
 * Checks how KxDororuvoAdManager builds its table of ad ids from the shared Config and hands it to
 * KxAdManager. A test writes values under /ads/ids/phone or /ads/ids/tablet, picks a DeviceProfile
 * where the family matters, then reads the table back. initAds is also checked for turning a
 * stored age into an age-gate answer. The last test covers KxConvTracker, which reads its id from
 * Config without filling the table.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "Classes/ads/KxConvTracker.h"
#include "Classes/ads/KxDororuvoAdManager.h"
#include "Classes/promo/KxAgeScreeningView.h"
#include "KxAds/BannerAds/KxAdManager.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/UserDefaults.h"
#include "support/TestSupport.h"

using nlohmann::json;

namespace {

// Has to return void because ASSERT_TRUE leaves the function with a plain return; it ends this
// helper, not the calling test.
void loadExampleConfig() {
    auto loaded = foundation::Config::shared().loadFile(zbtest::sourceDir() / "config" / "example.json");
    ASSERT_TRUE(loaded.hasValue()) << loaded.error().message;
}

}  // namespace

TEST(KxDororuvoAdManager, TheTableTakesTheDeviceFamilysValuesAndLeavesMissingKeysOut) {
    auto& config = foundation::Config::shared();
    config.setValue("/ads/ids/phone/adx_id", "phone-adx");
    config.setValue("/ads/ids/tablet/adx_id", "tablet-adx");
    config.setValue("/ads/ids/tablet/madhouse_id", "tablet-mh");
    config.setValue("/ads/ids/tablet/leadbolt_directdeal_id", "never");
    config.setValue("/ads/ids/tablet/admarvel_pos_id", "partner");
    auto phone = KxDororuvoAdManager::getAdsIdsConfig();
    // The comparison is exact: one configured id fills both the plain and the interstitial key,
    // and unset keys are absent rather than null or empty.
    EXPECT_EQ(phone, (json{{"adx_id", "phone-adx"}, {"adx_interstitial_id", "phone-adx"}}));
    foundation::DeviceProfile::select(foundation::DeviceProfile::preset("ipad-retina"));
    auto tablet = KxDororuvoAdManager::getAdsIdsConfig();
    EXPECT_EQ(tablet["adx_id"], "tablet-adx");
    EXPECT_EQ(tablet["adx_interstitial_id"], "tablet-adx");
    EXPECT_EQ(tablet["madhouse_interstitial_id"], "tablet-mh");
    EXPECT_EQ(tablet["admarvel_interstitial_pos_id"], "partner");
    // This key was configured for the tablet above, yet it must stay out of the table.
    EXPECT_FALSE(tablet.contains("leadbolt_directdeal_id"));
    EXPECT_EQ(KxDororuvoAdManager::getKxAdDefaultImageNames(), json::array({"zibbo_offline_1456x180.jpg"}));
}

TEST(KxDororuvoAdManager, TheExampleConfigurationHasAllKeysButNoCredentials) {
    loadExampleConfig();
    for (const char* family : {"iphone-retina", "ipad-retina"}) {
        foundation::DeviceProfile::select(foundation::DeviceProfile::preset(family));
        auto ids = KxDororuvoAdManager::getAdsIdsConfig();
        EXPECT_GE(ids.size(), 30u) << family;
        for (const char* credential : {"chartboost_signature", "applovin_sdk_key", "chartboost_appid", "adam_id"}) {
            EXPECT_FALSE(ids.contains(credential)) << family << " " << credential;
        }
        EXPECT_EQ(ids["nexage_banner_pos"], "header");
        EXPECT_EQ(ids["nexage_rtb_banner_pos"], "firstlook");
    }
    // Searches the raw text as well, since the table could not reveal a word sitting under a key
    // it leaves out.
    std::ifstream in(zbtest::sourceDir() / "config" / "example.json");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* word : {"testDevice", "test_device", "signature\"", "sdk_key"}) {
        EXPECT_EQ(text.find(word), std::string::npos) << word;
    }
}

TEST(KxDororuvoAdManager, InitAdsHandsOverTheTableAndTurnsAKnownAgeIntoAnAnswer) {
    struct Case {
        std::optional<std::int64_t> age;
        std::optional<std::int64_t> stored;
        std::int64_t expected;
    } cases[] = {
        {14, std::nullopt, 1}, {13, std::nullopt, 2}, {40, std::nullopt, 1}, {std::nullopt, std::nullopt, 0},
        {0, std::nullopt, 0},  {13, 1, 1},            {30, 2, 2},
    };
    foundation::Config::shared().setValue("/ads/ids/phone/admob_id", "unit");
    auto& defaults = foundation::UserDefaults::standard();
    for (const auto& c : cases) {
        // Both keys are cleared on each pass, or an answer stored for one case would outrank the
        // next case's age.
        defaults.removeObjectForKey(KxAgeScreeningView::kUserSelectedAgeKey);
        defaults.removeObjectForKey(KxAdManager::kAgeGateResponseKey);
        if (c.age) defaults.setInteger(*c.age, KxAgeScreeningView::kUserSelectedAgeKey);
        if (c.stored) defaults.setInteger(*c.stored, KxAdManager::kAgeGateResponseKey);
        KxDororuvoAdManager::initAds();
        EXPECT_EQ(KxAdManager::getAgeGateResponse(), c.expected) << c.age.value_or(-1);
        EXPECT_EQ(KxAdManager::getAdsSiteId("admob_id"), "unit");
    }
}

TEST(KxConvTracker, StartsInMobiWithTheFamilysSiteIdBeforeTheTableIsHandedOver) {
    // inmobi_id is set only after this call, and no started id is expected yet.
    KxConvTracker::start(true);
    EXPECT_FALSE(KxAdManager::inMobiStartedId());
    foundation::Config::shared().setValue("/ads/ids/phone/inmobi_id", "phone-inmobi");
    KxConvTracker::start(false);
    EXPECT_EQ(KxAdManager::inMobiStartedId(), "phone-inmobi");
    EXPECT_FALSE(KxAdManager::getAdsSiteId("inmobi_id")) << "the table is not handed over by the tracker";
}
