/*
 * Sends banner loads to scripted networks and reads the request bodies that arrived. User data
 * depends on the stored consent answer, child mode and the grid's setting for child mode ads; the
 * child-directed mark depends on the last two.
 */
#include "AdViewFixture.h"

#include "KxMarketing/Grid/KxAppsGridInstalls.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/UserDefaults.h"
#include "support/ChildModeSwitch.h"

using nlohmann::json;
using zbtest::AdViewTest;

TEST_F(AdViewTest, UserDataReachesTheNetworkOnlyWithConsentOutsideChildMode) {
    auto installs = std::make_shared<KxAppsGridInstalls>();
    KxAppsGridInstalls::setSharedInstalls(installs);
    const std::string ownId = installs->getInstalledAppsArray().at(0);
    auto childMode = zbtest::installChildModeSwitch();
    script.script("mopub", {fill()});
    struct Case {
        std::int64_t answer;
        bool childMode;
        std::optional<bool> cmads;
        // True in one case alone: answer 1, child mode off, and the grid setting present and
        // false. An absent setting counts like true.
        bool shared;
    } cases[] = {
        {1, false, false, true},  {0, false, false, false}, {2, false, false, false}, {3, false, false, false},
        {1, true, false, false},  {1, false, true, false},  {1, false, std::nullopt, false},
    };
    size_t seen = 0;
    for (const auto& c : cases) {
        foundation::UserDefaults::standard().setInteger(c.answer, KxAdManager::kAgeGateResponseKey);
        childMode->on = c.childMode;
        grid->setChildModeAdsEnabled(c.cmads);
        makeView(json::array({"mopub"}))->loadNewAd();
        advance(0.1);
        auto bodies = script.bodies("mopub");
        // The bodies of earlier cases stay in the script's list, so the count grows by one a round
        // and the newest is last.
        ASSERT_EQ(bodies.size(), ++seen);
        const auto& body = bodies.back();
        const std::string keywords = body["keywords"];
        const std::string label = "answer " + std::to_string(c.answer) + " child mode " + std::to_string(c.childMode) +
                                  " cmads " + (c.cmads ? std::to_string(*c.cmads) : "absent");
        EXPECT_EQ(keywords.find("kxuid:") != std::string::npos, c.shared) << label;
        EXPECT_EQ(keywords.find(ownId + ":1") != std::string::npos, c.shared) << label;
        EXPECT_EQ(body.contains("advertisingId"), c.shared) << label;
        EXPECT_EQ(body["personalised"], c.shared) << label;
        EXPECT_EQ(body["childDirected"], c.childMode || c.cmads.value_or(true)) << label;
        EXPECT_NE(keywords.find("kxw:"), std::string::npos) << label;
    }
}

TEST_F(AdViewTest, EveryNetworkRequestIsTaggedChildDirected) {
    // An unfilled answer sends the view on to the next network, so a single load is enough to ask
    // the three.
    for (const char* family : {"admob", "inmobi", "nexage"}) script.script(family, {{{"result", "nofill"}, {"code", 9}}});
    grid->setChildModeAdsEnabled(std::nullopt);
    makeView(json::array({"admob", "inmobi", "nexage"}))->loadNewAd();
    advance(0.2);
    for (const char* family : {"admob", "inmobi", "nexage"}) {
        auto bodies = script.bodies(family);
        ASSERT_EQ(bodies.size(), 1u) << family;
        EXPECT_EQ(bodies[0]["childDirected"], true) << family;
    }
}
