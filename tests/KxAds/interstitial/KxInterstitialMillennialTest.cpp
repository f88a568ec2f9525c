// Millennial Media's two placements, the plain interstitial and the premium
// one, each with its own provider: what one placement's ad does is heard by
// its own provider only, and an ad the placement already holds is reported
// loaded a tenth of a second later without a new request.
#include <set>
#include <string>

#include "InterstitialFixture.h"
#include "KxAds/interstitial/KxInterstitialAdsMMedia.h"

using nlohmann::json;
using zbtest::InterstitialTest;

namespace {

class PlacementDelegate : public KxInterstitialAdsDelegate {
public:
    explicit PlacementDelegate(std::shared_ptr<ui::ViewController> parent) : parent_(std::move(parent)) {}
    int ready = 0, failed = 0, shown = 0, dismissed = 0;
    void interstitalAdReady(KxInterstitialAdsProviderBase&) override { ++ready; }
    void interstitalAdFailed(KxInterstitialAdsProviderBase&) override { ++failed; }
    void interstitalAdWasDismissed(KxInterstitialAdsProviderBase&) override { ++dismissed; }
    void interstitalAdWillBeShown(KxInterstitialAdsProviderBase&) override { ++shown; }
    std::shared_ptr<ui::ViewController> fullScreenAdControllerParent() override { return parent_; }
    bool interstitalAdIsChildDirected(KxInterstitialAdsProviderBase&) override { return false; }

private:
    std::shared_ptr<ui::ViewController> parent_;
};

}  // namespace

TEST_F(InterstitialTest, EachMillennialPlacementHearsOnlyItsOwnAdAndReusesOneItHolds) {
    script.script("mmedia", {fill({{"closeAfter", 1}})});
    auto plain = KxInterstitialAdsController::createProvider("MillenialMedia");
    auto premium = KxInterstitialAdsController::createProvider("MillenialMedia-premium");
    ASSERT_TRUE(plain && premium);
    auto plainHears = std::make_shared<PlacementDelegate>(parent);
    auto premiumHears = std::make_shared<PlacementDelegate>(parent);
    plain->setDelegate(plainHears);
    premium->setDelegate(premiumHears);

    ASSERT_TRUE(plain->requestNewAd());
    ASSERT_TRUE(premium->requestNewAd());
    advance(0.05);
    EXPECT_EQ(plainHears->ready, 1);
    EXPECT_EQ(premiumHears->ready, 1);
    ASSERT_EQ(script.requests("mmedia"), 2u);
    // The two requests travel side by side: either may reach the server first.
    std::set<std::string> units;
    for (const auto& body : script.bodies("mmedia")) units.insert(body.value("unit", ""));
    EXPECT_EQ(units, (std::set<std::string>{"i-mm", "i-mmp"}));

    // The premium placement's ad appears and is closed: the plain one hears
    // nothing of it and keeps its own ad.
    ASSERT_TRUE(premium->displayAd());
    advance(1.5);
    EXPECT_EQ(premiumHears->shown, 1);
    EXPECT_EQ(premiumHears->dismissed, 1);
    EXPECT_EQ(plainHears->shown, 0);
    EXPECT_EQ(plainHears->dismissed, 0);
    EXPECT_TRUE(plain->isAdReady());

    // Asked again, the plain placement reports the ad it holds 0.1 s later.
    ASSERT_TRUE(plain->requestNewAd());
    advance(KxInterstitialAdsMMedia::kAvailableReportDelay - 0.02);
    EXPECT_EQ(plainHears->ready, 1);
    advance(0.04);
    EXPECT_EQ(plainHears->ready, 2);
    EXPECT_EQ(script.requests("mmedia"), 2u) << "no new request for an ad already held";
}
