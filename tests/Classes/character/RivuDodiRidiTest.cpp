/*
 * Checks the app's own grid: the address it asks by device, which accessor installs it, and what a
 * served document changes in it. The shared grid is made on first access and lasts as long as its
 * app context, so the host and device are set up beforehand, and a second launch is played by
 * opening another context. Documents go in through updateAppsGridWithJSONDict, whose flag tells a
 * cached one from a fresh one.
 */
#include <gtest/gtest.h>

#include "Classes/character/RivuDodiRidi.h"
#include "Classes/voice/KxToysLog.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/UserDefaults.h"
#include "support/ScopedAppContext.h"

using nlohmann::json;

namespace {

class RivuDodiRidiTest : public testing::Test {
protected:
    void SetUp() override {
        foundation::Config::shared().set({{"rest", {{"primaryHost", "rest.maker.example:8401"}}}});
    }
    // The cast to a reference throws std::bad_cast when the shared grid is a plain one, so call
    // this before anything in the context asks KxAppsGrid for its grid.
    static RivuDodiRidi& app() { return dynamic_cast<RivuDodiRidi&>(RivuDodiRidi::sharedRivuDodiRidi()); }
    // An empty model keeps the preset's own. Giving one changes just the model, which is how a
    // phone build on an iPad is played: phone display, tablet name.
    static void useDevice(const std::string& preset, const std::string& model = "") {
        auto p = foundation::DeviceProfile::preset(preset);
        if (!model.empty()) p.model = model;
        foundation::DeviceProfile::select(p);
    }
};

TEST_F(RivuDodiRidiTest, CreationByDeviceFamily) {
    struct Case {
        const char* preset;
        const char* model;
        const char* path;
        const char* resolution;
    } cases[] = {
        {"iphone-retina", "", "/rest/fluffkins/v2/iPhone/", "960"},
        {"iphone-low", "", "/rest/fluffkins/v2/iPhone/", "480"},
        {"ipad", "", "/rest/fluffkins/v2/iPad/", "1024"},
        // The phone build on an iPad asks for the tablet grid, but its
        // display is a phone's.
        {"iphone-retina", "iPad2,1", "/rest/fluffkins/v2/iPad/", "960"},
        {"iphone-low", "iPad2,1", "/rest/fluffkins/v2/iPad/", "480"},
    };
    for (const auto& c : cases) {
        // Each case needs a grid of its own, since the first would otherwise keep its address.
        // Opening the context over the current one keeps the host from SetUp in reach.
        zbtest::ScopedAppContext launch(zbtest::ScopedAppContext::Over::CurrentContext);
        useDevice(c.preset, c.model);
        auto& grid = app();
        EXPECT_EQ(grid.appsGridBaseURL(), std::string("http://rest.maker.example:8401") + c.path) << c.preset << c.model;
        EXPECT_EQ(RivuDodiRidi::getDisplayResolutionStr(), c.resolution) << c.preset << c.model;
        EXPECT_EQ(grid.appsGridRefreshInterval(), 86400.0);
        EXPECT_EQ(grid.pushTokenRefreshInterval(), 604800.0);
        EXPECT_FALSE(grid.videoSharingGalleryEnabled());
        // The fallback is empty text, so a parameter that is missing fails here just as a wrong
        // one does.
        EXPECT_EQ(grid.gridUrlParameters("kxzibbo", false).value("vsg", ""), "false");
    }
}

TEST_F(RivuDodiRidiTest, InstalledOnceAndCarriesTheToyParameters) {
    // One toy is logged, so one toy key has a value, sent as text, and the other has none.
    KxToysLog::seenToy(1);
    auto& first = RivuDodiRidi::sharedRivuDodiRidi();
    EXPECT_EQ(&first, &RivuDodiRidi::sharedRivuDodiRidi());
    EXPECT_EQ(&first, &KxAppsGrid::sharedAppsGrid());
    EXPECT_EQ(first.getOptionalParameterForKey("toyVelvette"), json("1700000000"));
    EXPECT_FALSE(first.getOptionalParameterForKey("toyZibbo"));

    // Asked after the base accessor made a plain grid: that one stays.
    zbtest::ScopedAppContext nextLaunch;
    auto& plain = KxAppsGrid::sharedAppsGrid();
    // Whichever accessor runs first in a context decides the grid; the app's accessor hands out
    // the plain one and does not replace it.
    EXPECT_EQ(&RivuDodiRidi::sharedRivuDodiRidi(), &plain);
    EXPECT_EQ(dynamic_cast<RivuDodiRidi*>(&plain), nullptr);
}

TEST_F(RivuDodiRidiTest, TypedAccessorAnswersTheAppGridOrNone) {
    RivuDodiRidi* grid = RivuDodiRidi::sharedAppGrid();
    ASSERT_NE(grid, nullptr) << "the first call installs the app's grid";
    EXPECT_EQ(grid, &KxAppsGrid::sharedAppsGrid());
    EXPECT_EQ(grid, &RivuDodiRidi::sharedRivuDodiRidi());

    zbtest::ScopedAppContext nextLaunch;
    auto& plain = KxAppsGrid::sharedAppsGrid();
    // Null tells the caller that the shared grid is of another type, where the reference accessor
    // would return the plain grid without a sign.
    EXPECT_EQ(RivuDodiRidi::sharedAppGrid(), nullptr) << "a plain grid made first is no app grid";
    EXPECT_EQ(&KxAppsGrid::sharedAppsGrid(), &plain);
}

TEST_F(RivuDodiRidiTest, AppKeysOfTheDocument) {
    auto& grid = app();
    // Keeps what it is handed, so that both the number of documents passed on and their content
    // can be checked.
    struct PromoManager : RivuDodiRidi::MediaPromoUpdater {
        std::vector<json> documents;
        void updateKxMediaPromo(const json& document) override { documents.push_back(document); }
    };
    auto promoManager = std::make_shared<PromoManager>();
    // Provided under the interface type, not as PromoManager, because that is the type it is
    // looked up by.
    foundation::Context::current().provide<RivuDodiRidi::MediaPromoUpdater>(promoManager);
    const auto& promo = promoManager->documents;
    auto& defaults = foundation::UserDefaults::standard();

    json cached = {{"iOSFBSharing", "true"},
                   {"infoShopUrl", "http://shop.example/"},
                   {"iosVideoShare", json::array({"YT", "FB", 3})},
                   {"iosImageShare", json::array({"FB"})},
                   {"videoButtonBadge", "new"},
                   {"musicVideoName", "song"}};
    grid.updateAppsGridWithJSONDict(cached, true);
    EXPECT_TRUE(grid.isiOSFBSharingEnabled());
    EXPECT_EQ(grid.infoShopUrl(), "http://shop.example/");
    EXPECT_FALSE(grid.infoWebsiteUrl());
    // The number 3 in the document's list is no text and is dropped; the order of the others is
    // kept.
    EXPECT_EQ(grid.shareVideoPriorityList(), (std::vector<std::string>{"YT", "FB"}));
    EXPECT_FALSE(defaults.hasObjectForKey("VIDEO_BUTTON_BADGE")) << "a cached document never changes the badge";
    ASSERT_EQ(promo.size(), 1u);
    EXPECT_EQ(promo[0]["musicVideoName"], "song");

    // Absent keys are treated in two ways: without infoShopUrl the address is cleared, without
    // iosImageShare the earlier list stays. A value of the wrong type, such as 5 for an address,
    // counts as absent.
    json fresh = {{"iOSFBSharing", true}, {"videoButtonBadge", "3"}, {"iosVideoShare", json::array()}, {"infoWebsiteUrl", 5}};
    grid.updateAppsGridWithJSONDict(fresh, false);
    EXPECT_FALSE(grid.isiOSFBSharingEnabled()) << "only the text \"true\"";
    EXPECT_FALSE(grid.infoShopUrl());
    EXPECT_FALSE(grid.infoWebsiteUrl());
    EXPECT_EQ(grid.shareVideoPriorityList(), (std::vector<std::string>{"YT", "FB"})) << "an empty list keeps the order";
    EXPECT_EQ(grid.shareImagePriorityList(), json::array({"FB"}));
    EXPECT_EQ(defaults.stringForKey("VIDEO_BUTTON_BADGE"), "3");
    EXPECT_EQ(promo.size(), 2u);

    // The badge is there but is a number, and that removes the stored "3". This document is handed
    // over too, as the third.
    grid.updateAppsGridWithJSONDict(json{{"videoButtonBadge", 7}}, false);
    EXPECT_FALSE(defaults.hasObjectForKey("VIDEO_BUTTON_BADGE")) << "a fresh document without a text badge removes it";

    grid.updateAppsGridWithJSONDict(std::nullopt, true);
    // Still three: the call without a document adds none.
    EXPECT_EQ(promo.size(), 3u) << "no document, nothing handed over";
}

TEST_F(RivuDodiRidiTest, FreshGridClearsTheRewardedPushFlag) {
    auto& grid = app();
    grid.setSendRewardedPushParam(true);
    // The failure comes first because a success would already have cleared the flag; it must
    // survive a failed update and go with the next one that succeeds.
    grid.updateGridItemsCallbackFailed(true);
    EXPECT_TRUE(grid.sendRewardedPushParam());
    grid.updateGridItemsCallbackSuccess(false);
    EXPECT_FALSE(grid.sendRewardedPushParam());
}

}  // namespace
