/*
 * Ties the list of networks to the provider factory: each name the debug picker offers must have a
 * maker, and a network added at run time must be offered, made under its registered spelling and
 * loaded like the built-in ones.
 */
#include "InterstitialFixture.h"

#include <cctype>
#include <memory>
#include <string>

#include "KxAds/BannerAds/KxAdDebugView.h"
#include "KxAds/BannerAds/KxAdNetworks.h"
#include "KxAds/interstitial/KxInterstitialAdsController.h"

using zbtest::InterstitialTest;

namespace {

// An ad network's client that is ready as soon as it is asked.
class ReadyProvider : public KxInterstitialAdsProviderBase {
public:
    int requests = 0;
    bool requestNewAd() override {
        ++requests;
        return true;
    }
    // Ready from the first request on but never reporting it, so the controller has to ask after
    // the request to notice the ad.
    bool isAdReady() override { return requests > 0; }
};

}  // namespace

TEST_F(InterstitialTest, EveryNetworkTheDebugPickerOffersMakesItsProviderUnderItsName) {
    for (const auto& name : KxAdNetworks::interstitialNetworks()) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(KxInterstitialAdsController::providerMaker(name));
        std::string lower = name;
        for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        auto provider = KxInterstitialAdsController::createProvider(lower);
        ASSERT_TRUE(provider);
        EXPECT_EQ(provider->providerId(), name);
    }
    EXPECT_FALSE(KxInterstitialAdsController::providerMaker("NoSuchNetwork"));
}

TEST_F(InterstitialTest, ANetworkAddedWithItsProviderIsMadeLoadedAndOffered) {
    auto provider = std::make_shared<ReadyProvider>();
    // The maker hands out the one captured instance each time, so the test can compare pointers
    // and count the requests that reach it.
    KxInterstitialAdsController::addNetwork("TestNetwork", [provider] { return provider; });

    EXPECT_EQ(KxAdDebugView::getAllDevelInterstitialAdProviders().back(), "TestNetwork");
    EXPECT_EQ(KxInterstitialAdsController::createProvider("testnetwork"), provider);
    EXPECT_EQ(provider->providerId(), "TestNetwork");

    start({"TESTNETWORK"});
    EXPECT_EQ(provider->requests, 1);
    EXPECT_TRUE(controller().isAdReady());
    EXPECT_EQ(controller().currentProvider(), provider);
}
