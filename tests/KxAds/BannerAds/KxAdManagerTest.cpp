/*
 * Checks the static settings behind a banner request and the parsing of configured network names.
 * The consent answer lives in the user defaults, the site ids in the manager, and the opt-in and
 * installed apps in shared grid objects, so the tests store their state first and then read it
 * through the manager. Request parameters carry user data only when the caller allows it.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "KxAds/BannerAds/KxAdManager.h"
#include "KxAds/BannerAds/KxAdProvider.h"
#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/Grid/KxAppsGridInstalls.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/ui/MessageComposer.h"

using nlohmann::json;

// An answer of 3 is provisional: it fills an empty slot or a 0 but does not replace a stored 2,
// while 1 and 2 replace an earlier answer. Answers outside 0 to 3 are ignored, so 4 over a stored
// 1 leaves 1.
TEST(KxAdManager, StoringTheConsentAnswerFollowsTheProvisionalRule) {
    struct Case {
        std::optional<std::int64_t> stored;
        std::int64_t given;
        std::int64_t expected;
    } cases[] = {
        {2, 3, 2}, {std::nullopt, 3, 3}, {0, 3, 3}, {3, 1, 1}, {1, 2, 2}, {2, 1, 1},
        {1, 4, 1}, {1, -1, 1}, {std::nullopt, 99, 0},
    };
    auto& defaults = foundation::UserDefaults::standard();
    for (const auto& c : cases) {
        defaults.removeObjectForKey(KxAdManager::kAgeGateResponseKey);
        if (c.stored) defaults.setInteger(*c.stored, KxAdManager::kAgeGateResponseKey);
        KxAdManager::setAgeGateResponse(c.given);
        EXPECT_EQ(KxAdManager::getAgeGateResponse(), c.expected) << "stored " << c.stored.value_or(-9) << " given " << c.given;
        // Reading the answer cannot prove that nothing was written: with no stored value it reads
        // as 0, so the key itself must still be absent after 99 was given.
        if (c.given < 0 || c.given > 3) {
            EXPECT_EQ(defaults.hasObjectForKey(KxAdManager::kAgeGateResponseKey), c.stored.has_value());
        }
    }
}

TEST(KxAdManager, TheSameAnswerIsWrittenOnce) {
    KxAdManager::setAgeGateResponse(1);
    auto path = foundation::UserDefaults::standard().filePath();
    ASSERT_TRUE(std::filesystem::exists(path));
    // Remove the file: a second write would bring it back.
    std::filesystem::remove(path);
    KxAdManager::setAgeGateResponse(1);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(KxAdManager, PersonalisedAdsOnlyWithAStoredOneWhateverTheOptIn) {
    auto grid = std::make_shared<KxAppsGrid>();
    KxAppsGrid::setSharedAppsGrid(grid);
    // The opt-in is tried both ways to show that it has no say: an answer of 1 alone decides.
    for (bool optIn : {false, true}) {
        grid->setAdsAgeGateOptInEnabled(optIn);
        for (std::int64_t answer : {0, 1, 2, 3}) {
            foundation::UserDefaults::standard().setInteger(answer, KxAdManager::kAgeGateResponseKey);
            EXPECT_EQ(KxAdManager::areAgeGateAdsEnabled(), answer == 1) << "opt-in " << optIn << " answer " << answer;
        }
    }
    foundation::UserDefaults::standard().setInteger(1, KxAdManager::kAgeGateResponseKey);
    EXPECT_TRUE(KxAdManager::mayShareUserData(false));
    EXPECT_FALSE(KxAdManager::mayShareUserData(true));
}

TEST(KxAdManager, SiteIdsMergeAndMissingOnesAreNone) {
    EXPECT_FALSE(KxAdManager::getAdsSiteId("admob_id"));
    KxAdManager::setAdsSiteIds({{"admob_id", "a"}, {"mopub_id", "m"}});
    // A second call merges into the first: "admob_id" is replaced, "mopub_id" survives, and "bad"
    // is dropped because its value is not a text.
    KxAdManager::setAdsSiteIds({{"admob_id", "b"}, {"bad", 5}});
    EXPECT_EQ(KxAdManager::getAdsSiteId("admob_id"), "b");
    EXPECT_EQ(KxAdManager::getAdsSiteId("mopub_id"), "m");
    EXPECT_FALSE(KxAdManager::getAdsSiteId("bad"));
    EXPECT_FALSE(KxAdManager::getMMediaSiteId());
}

// ":" and "," separate the joined entries, so inside a value they become %3A and %2C. "%" becomes
// %25, which keeps these codes apart from a percent sign that was there before.
TEST(KxAdManager, KeywordsJoinEntriesAndEncodeTheirSeparators) {
    EXPECT_EQ(KxAdManager::getKeywordsWithParams(json::object()), "");
    EXPECT_EQ(KxAdManager::getKeywordsWithParams({{"kxw", 640}}), "kxw:640");
    EXPECT_EQ(KxAdManager::getKeywordsWithParams({{"a", "1"}, {"b", "x:y,z%"}}), "a:1,b:x%3Ay%2Cz%25");
}

TEST(KxAdManager, RequestParametersArePrefixedAndUserDataOnlyWhenAllowed) {
    auto installs = std::make_shared<KxAppsGridInstalls>();
    KxAppsGridInstalls::setSharedInstalls(installs);
    auto with = KxAdManager::getAdRequestParams(true);
    auto without = KxAdManager::getAdRequestParams(false);
    for (const char* key : {"kxw", "kxh", "kxappid", "kxv", "kxplatform", "kxlc", "kxmsg", "kxwifi", "kxadlv"}) {
        EXPECT_TRUE(with.contains(key)) << key;
        EXPECT_TRUE(without.contains(key)) << key;
    }
    EXPECT_EQ(with["kxw"], 640);
    EXPECT_EQ(with["kxmsg"], "0") << "no text messages unless configured";
    // The set in `with` is already built, so the changed setting shows up only in a new call.
    foundation::Config::shared().setValue(services::MessageComposer::kCanSendSetting, true);
    EXPECT_EQ(KxAdManager::getAdRequestParams(true)["kxmsg"], "1");
    EXPECT_FALSE(with.contains("w"));
    EXPECT_FALSE(with.contains("uid"));
    EXPECT_TRUE(with.contains("kxuid"));
    EXPECT_FALSE(without.contains("kxuid"));
    // An installed app's id is itself the key, with "1" as its value, and counts as user data.
    for (const auto& id : installs->getInstalledAppsArray()) {
        EXPECT_EQ(with[id], "1") << id;
        EXPECT_FALSE(without.contains(id)) << id;
    }
}

// Without an argument the id falls back to the stored site id. Once started, a later call still
// answers true but leaves the first id in place, so "other" has no effect.
TEST(KxAdManager, InMobiStartsOnceAndNeedsAnId) {
    EXPECT_FALSE(KxAdManager::initInMobi(std::nullopt));
    EXPECT_FALSE(KxAdManager::inMobiStartedId());
    KxAdManager::setAdsSiteIds({{"inmobi_interstitial_id", "int"}});
    EXPECT_TRUE(KxAdManager::initInMobi(std::nullopt));
    EXPECT_EQ(KxAdManager::inMobiStartedId(), "int");
    EXPECT_TRUE(KxAdManager::initInMobi(std::string("other")));
    EXPECT_EQ(KxAdManager::inMobiStartedId(), "int");
}

// Matching ignores case, yet the configured text is kept as the name. A house name is a prefix
// with a colon and an address: "VanDrel:" gives id 5, the address in its own case, and the short
// name "vandrel:" in lower case.
TEST(KxAdProvider, NamesInAnyCaseAndHouseAdPrefixes) {
    struct Case {
        const char* name;
        int id;
        std::optional<std::string> url;
        std::string shortName;
    } cases[] = {
        {"AdMob", 7, std::nullopt, "AdMob"},
        {"ADMOB", 7, std::nullopt, "ADMOB"},
        {"admob", 7, std::nullopt, "admob"},
        {"Nexage-RTB", 21, std::nullopt, "Nexage-RTB"},
        {"leadbolt", 23, std::nullopt, "leadbolt"},
        {"kxdefault", 99, std::nullopt, "kxdefault"},
        {"VanDrel:http://Ads.Example/B", 5, "http://Ads.Example/B", "vandrel:"},
        {"vandrelP:http://x/Y", 6, "http://x/Y", "vandrelp:"},
        {"AdMarvel", 27, std::nullopt, "AdMarvel"},
        {"millenialmedia-premium", 24, std::nullopt, "millenialmedia-premium"},
    };
    for (const auto& c : cases) {
        auto p = KxAdProvider::providerFromString(c.name);
        ASSERT_TRUE(p) << c.name;
        EXPECT_EQ(p->providerId(), c.id) << c.name;
        EXPECT_EQ(p->providerUrl(), c.url) << c.name;
        EXPECT_EQ(p->providerName(), c.name);
        EXPECT_EQ(p->shortProviderName(), c.shortName);
    }
    EXPECT_FALSE(KxAdProvider::providerFromString("nosuchnetwork"));
}
