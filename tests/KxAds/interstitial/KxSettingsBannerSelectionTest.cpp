/*
 * Exercises the debug picker that chooses which ad provider is used, for banners or for
 * interstitials. A fake host supplies the provider list and counts refreshes, and a provider
 * factory swaps real networks for stubs that note each load request. A choice travels from the
 * picker row to the user defaults and then on to the host for a banner, or to the shared
 * interstitial controller for an interstitial. The last test goes the other way and checks when
 * the controller lets a stored choice override the list it is given.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "InterstitialFixture.h"
#include "KxAds/BannerAds/KxAdDebugView.h"
#include "KxAds/interstitial/KxInterstitialAdsProviderBase.h"
#include "KxAds/interstitial/KxSettingsBannerSelectionViewController.h"
#include "platform/foundation/UserDefaults.h"

using nlohmann::json;
using Strings = std::vector<std::string>;
using zbtest::CountingInterstitialDelegate;
using zbtest::InterstitialTest;

namespace {

// Stands in for the screen that owns the picker. `list` starts unset, which is the case of a
// screen without a provider list. The delegate is handed out as a weak pointer, so it lives only
// as long as `screen` holds it.
class FakeHost : public KxSettingsBannerSelectionViewController::Host {
public:
    std::optional<json> list;
    int refreshes = 0;
    std::shared_ptr<CountingInterstitialDelegate> screen = std::make_shared<CountingInterstitialDelegate>();
    std::optional<json> getAllDevelAdProviders() override { return list; }
    void refreshAdProvidersFromGrid() override { ++refreshes; }
    std::weak_ptr<KxInterstitialAdsControllerDelegate> interstitialDelegate() override { return screen; }
};

// A provider that only counts the loads it is asked for.
class AskedProvider : public KxInterstitialAdsProviderBase {
public:
    explicit AskedProvider(std::shared_ptr<Strings> asked) : asked_(std::move(asked)) {}
    // Accepts the request without ever delivering an ad. The name goes into a list shared with the
    // test, so it can be read whether or not the provider still exists.
    bool requestNewAd() override {
        asked_->push_back(providerId());
        return true;
    }

private:
    std::shared_ptr<Strings> asked_;
};

class SettingsBannerSelectionTest : public InterstitialTest {
protected:
    void SetUp() override {
        InterstitialTest::SetUp();
        host = std::make_shared<FakeHost>();
        asked = std::make_shared<Strings>();
        // The lambda holds its own reference to the list made for this test. The id has to be set
        // on each stub, because it is what `requestNewAd` records.
        KxInterstitialAdsController::setProviderFactory([list = asked](const std::string& name) {
            auto p = std::make_shared<AskedProvider>(list);
            p->setProviderId(name);
            return p;
        });
    }
    std::shared_ptr<KxSettingsBannerSelectionViewController> picker(bool interstitial) {
        auto vc = std::make_shared<KxSettingsBannerSelectionViewController>(ui::Rect(0, 0, 320, 480), host);
        vc->setIsInterstitial(interstitial);
        // Asking for the view here means that the tests can go straight to `picker()`. The mode is
        // set before that, as the preselected row depends on it.
        vc->view();
        return vc;
    }
    std::shared_ptr<FakeHost> host;
    std::shared_ptr<Strings> asked;
};

TEST_F(SettingsBannerSelectionTest, WithoutTheScreensListItOffersAllAlone) {
    auto vc = picker(false);
    ASSERT_TRUE(vc->picker());
    EXPECT_EQ(vc->picker()->numberOfRowsInComponent(0), 1);
    EXPECT_EQ(vc->titleForRow(*vc->picker(), 0, 0), "All");
    EXPECT_EQ(vc->view()->frame(), ui::Rect(0, 0, 320, 480));
    // Choosing a banner row stores the name under the banner key and refreshes the host. No stub
    // is asked for a load, which keeps banner choices apart from the interstitial controller.
    vc->didSelectRow(*vc->picker(), 0, 0);
    EXPECT_EQ(foundation::UserDefaults::standard().stringForKey(KxAdDebugView::kBannerSelectionKey), "All");
    EXPECT_EQ(host->refreshes, 1) << "a banner choice makes the screen read the grid's providers again";
    EXPECT_TRUE(asked->empty());
}

TEST_F(SettingsBannerSelectionTest, AnInterstitialChoiceLoadsThatProviderForTheMainScreen) {
    // The number 7 is dropped because it is not a string. With "All" in front the rows are 0 All,
    // 1 AdMob and 2 MoPub, so the stored "MoPub" preselects row 2.
    host->list = json::array({"AdMob", "MoPub", 7});
    foundation::UserDefaults::standard().setString("MoPub", KxAdDebugView::kInterstitialSelectionKey);
    auto vc = picker(true);
    EXPECT_EQ(vc->adProviders(), (Strings{"AdMob", "MoPub"})) << "names only";
    EXPECT_EQ(vc->picker()->selectedRowInComponent(0), 2) << "the stored choice";
    // Choosing row 1 stores "AdMob", gives the controller that single name and the host's
    // delegate, and requests one load at once. The host is not refreshed, unlike after a banner
    // choice.
    vc->didSelectRow(*vc->picker(), 1, 0);
    EXPECT_EQ(foundation::UserDefaults::standard().stringForKey(KxAdDebugView::kInterstitialSelectionKey), "AdMob");
    EXPECT_EQ(controller().adProviders(), Strings{"AdMob"});
    EXPECT_EQ(controller().delegate(), host->screen);
    EXPECT_EQ(*asked, Strings{"AdMob"});
    EXPECT_EQ(host->refreshes, 0);
    vc->didSelectRow(*vc->picker(), 0, 0);
    EXPECT_EQ(controller().adProviders(), (Strings{"AdMob", "MoPub"})) << "All hands over the whole list";
}

// The stored "Facebook" wins only when both the debug view and the developer provider lists are
// enabled. The override is applied when a list is handed over, so `setAdProviders` is called again
// after each change of the switches.
TEST_F(SettingsBannerSelectionTest, TheOverlaysChoiceReplacesTheControllersListOnlyWhileAllowed) {
    foundation::UserDefaults::standard().setString("Facebook", KxAdDebugView::kInterstitialSelectionKey);
    controller().setAdProviders({"AdMob", "MoPub"});
    EXPECT_EQ(controller().adProviders(), (Strings{"AdMob", "MoPub"})) << "switches off";
    KxAdManager::setDebugViewEnabled(true);
    KxAdManager::setDebugModeAdProvidersEnabled(false);
    controller().setAdProviders({"AdMob", "MoPub"});
    EXPECT_EQ(controller().adProviders(), (Strings{"AdMob", "MoPub"})) << "developer lists not allowed";
    KxAdManager::setDebugModeAdProvidersEnabled(true);
    controller().setAdProviders({"AdMob", "MoPub"});
    EXPECT_EQ(controller().adProviders(), Strings{"Facebook"});
    KxAdManager::setDebugViewEnabled(false);
}

}  // namespace
