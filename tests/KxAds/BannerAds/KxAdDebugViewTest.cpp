/*
 * Drives the ad debug overlay from its first log line to the closing of its settings. With the
 * switch on, a logged line makes the shared overlay in the fixture's key window. Taps on its info
 * button first show the log and then open the settings, whose rows are selected by direct calls.
 * Opening a picker arms work that runs when the settings close, with the choice read from the user
 * defaults. Tests for several devices set up a context scope, then the profile, then the window.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "KxAds/BannerAds/KxAdDebugSelectionViewController.h"
#include "KxAds/BannerAds/KxAdDebugSettingsViewController.h"
#include "KxAds/BannerAds/KxAdDebugView.h"
#include "KxAds/BannerAds/KxAdManager.h"
#include "KxAds/BannerAds/KxAdView.h"
#include "KxMarketing/Grid/KxAppsGrid.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "support/AllocationWatch.h"
#include "support/TestSupport.h"

using nlohmann::json;
using Strings = std::vector<std::string>;

namespace {

// Takes the place of the app behind the overlay and keeps one provider list per reload, so both
// the count and the names can be checked.
class RecordingActions : public KxAdDebugView::Actions {
public:
    std::vector<Strings> reloads;
    int premiumDisabled = 0;
    void reloadInterstitials(const Strings& providers) override { reloads.push_back(providers); }
    void disablePremiumAds() override { ++premiumDisabled; }
};

// The window is made key before a line is logged, because the overlay goes into the key window and
// is expected as its direct subview.
class AdDebugViewTest : public testing::Test {
protected:
    void SetUp() override {
        window = std::make_shared<ui::Window>(ui::Screen::bounds());
        window->makeKeyAndVisible();
        actions = std::make_shared<RecordingActions>();
        foundation::Context::current().provide<KxAdDebugView::Actions>(actions);
    }
    void TearDown() override { window.reset(); }
    static void switchOn() { KxAdManager::setDebugViewEnabled(true); }

    // A tap in the middle of the overlay's info button, in window points.
    void tapInfoButton(const KxAdDebugView& overlay) {
        // The button's frame is in the overlay's own coordinates, so the overlay's origin is
        // added. With the overlay at (0, 70) and a button centred on (20, 15), the tap lands on
        // (20, 85).
        ui::Rect b = overlay.settButton()->frame();
        ui::Point origin = overlay.frame().origin;
        window->tap({origin.x + b.midX(), origin.y + b.midY()});
    }
    // Shows the log, then opens the settings; answers the settings screen.
    std::shared_ptr<KxAdDebugSettingsViewController> openSettings(KxAdDebugView& overlay) {
        // The first tap shows the log and the second opens the settings, so the log must be hidden
        // on entry. The answer is null when no navigation controller came up or its first screen
        // is of another class.
        tapInfoButton(overlay);
        EXPECT_TRUE(overlay.isDebugLogEnabled());
        tapInfoButton(overlay);
        if (!overlay.navCont()) return nullptr;
        return std::dynamic_pointer_cast<KxAdDebugSettingsViewController>(overlay.navCont()->viewControllers().front());
    }
    static void select(KxAdDebugSettingsViewController& settings, int section, int row) {
        settings.didSelectRowAtIndexPath(*settings.tableView(), {section, row});
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<RecordingActions> actions;
};

TEST_F(AdDebugViewTest, SwitchesOffNothingIsMadeNorFormatted) {
    // Far too long for a string's inline buffer: one copy of it, or one formatted line, would have
    // to allocate and so show up in the count.
    const std::string long_text(4000, 'x');
    EXPECT_FALSE(KxAdDebugView::isDebugEnabled());  // the switches' state exists before the count
    // Just the logging loop runs between start and stop; a gtest check in between could allocate
    // and spoil the count.
    alloc_watch::startCounting();
    for (int i = 0; i < 50; ++i) KxAdDebugView::logEvent("bannerRequest: {} after {} s", long_text, 2.5);
    EXPECT_EQ(alloc_watch::stopCounting(), 0) << "a log line costs nothing while the switches are off";
    EXPECT_FALSE(KxAdDebugView::sharedView());
    EXPECT_TRUE(window->subviews().empty()) << "no overlay is ever made";
}

// Text put into a hole is not searched for holes again: the "{}" inside the first argument stays,
// and "7" goes to the format's own second hole.
TEST_F(AdDebugViewTest, GridTextsAreArgumentsNeverFormats) {
    // A "{}" or "%s" inside an argument stays as it is.
    EXPECT_EQ(KxAdDebugView::formatLine("bannerShow: {} ({})", {"%s%n{}", "7"}), "bannerShow: %s%n{} (7)");
    EXPECT_EQ(KxAdDebugView::formatLine("no holes", {}), "no holes");
}

TEST_F(AdDebugViewTest, TheThirtyFirstLinePushesOutTheFirstAndTheNewestShows) {
    foundation::Clock::setNow(1700000000);  // whole seconds; the line starts with the local time
    switchOn();
    for (int i = 1; i <= 31; ++i) KxAdDebugView::logEvent("line {}", i);
    auto overlay = KxAdDebugView::sharedView();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->superview(), window.get());
    ASSERT_EQ(overlay->textLines().size(), 30u);
    auto tail = [](const std::string& line) { return line.substr(line.find(": ") + 2); };
    EXPECT_EQ(tail(overlay->textLines().front()), "line 2");
    EXPECT_EQ(tail(overlay->textLines().back()), "line 31");
    const std::string& first = overlay->textLines().front();
    ASSERT_GE(first.size(), 10u);
    EXPECT_EQ(first[2], ':');
    EXPECT_EQ(first[5], ':');
    EXPECT_EQ(first.substr(8, 2), ": ");
    EXPECT_EQ(overlay->logTextView()->text().substr(overlay->logTextView()->text().rfind('\n') + 1),
              overlay->textLines().back());
    // Scrolled to the end: the text's bottom is the overlay's bottom.
    EXPECT_DOUBLE_EQ(overlay->logTextView()->frame().maxY(), overlay->bounds().height());
    // Gives the check above its meaning: a text no taller than the overlay could end at the bottom
    // without scrolling.
    EXPECT_GT(overlay->logTextView()->frame().height(), overlay->bounds().height());
}

TEST_F(AdDebugViewTest, PlacedAcrossTheTopBelowTheOffsetPerFamily) {
    struct Case {
        const char* device;
        double height, offset;
    } cases[] = {{"iphone-retina", 120, 70}, {"ipad-retina", 160, 110}};
    for (const auto& c : cases) {
        // Declared first in the round and so destroyed last: the window and the overlay handle go
        // while their own context is still current.
        foundation::Context::Scope scope;
        // The profile has to be chosen before the window is made, because the screen bounds that
        // size the window and the overlay depend on it.
        foundation::DeviceProfile::select(foundation::DeviceProfile::preset(c.device));
        auto w = std::make_shared<ui::Window>(ui::Screen::bounds());
        w->makeKeyAndVisible();
        switchOn();
        KxAdDebugView::logEvent("hello");
        auto overlay = KxAdDebugView::sharedView();
        ASSERT_TRUE(overlay) << c.device;
        EXPECT_EQ(overlay->frame(), ui::Rect(0, c.offset, ui::Screen::bounds().width(), c.height)) << c.device;
        KxAdDebugView::setDebugTopOffset(20);
        EXPECT_EQ(overlay->frame().y(), 20) << c.device;
        KxAdManager::setDebugViewEnabled(false);
    }
}

// pointInside tells whether the overlay takes a touch or leaves it to the views below. One point
// near the right edge is asked twice, since the strip there counts only while the log is shown.
TEST_F(AdDebugViewTest, TouchesReachTheOverlayOnlyOnItsButtonAndTheLogStrip) {
    switchOn();
    KxAdDebugView::logEvent("x");
    auto overlay = KxAdDebugView::sharedView();
    ASSERT_TRUE(overlay);
    const ui::Rect b = overlay->settButton()->frame();
    const double w = overlay->bounds().width();
    EXPECT_TRUE(overlay->pointInside({b.midX(), b.midY()}, nullptr));
    EXPECT_FALSE(overlay->pointInside({w / 2, 60}, nullptr)) << "the app below gets the middle";
    EXPECT_FALSE(overlay->pointInside({w - 2, 100}, nullptr)) << "no strip while the log is hidden";
    tapInfoButton(*overlay);
    EXPECT_TRUE(overlay->isDebugLogEnabled());
    EXPECT_FALSE(overlay->logTextView()->isHidden());
    EXPECT_TRUE(overlay->pointInside({w - 2, 100}, nullptr));
    // Just left of the strip. For a button 40 wide this is w - 22, outside, while w - 2 was
    // inside, so the strip is narrower than half the button plus 2 points.
    EXPECT_FALSE(overlay->pointInside({w - b.width() / 2 - 2, 100}, nullptr));
}

TEST_F(AdDebugViewTest, ProviderListsAndTheStoredChoices) {
    auto grid = std::make_shared<KxAppsGrid>();
    KxAppsGrid::setSharedAppsGrid(grid);
    Strings banners = KxAdDebugView::getAllDevelBannerAdProviders();
    ASSERT_EQ(banners.size(), 15u);
    EXPECT_EQ(banners.front(), "AdMarvel");
    EXPECT_EQ(banners[13], "iad");
    EXPECT_EQ(banners.back(), "vandrelz") << "no house provider in the grid";
    // Of the two house names in this list the later one, "vandrel6", takes the last place;
    // "kxdefault" after it does not count as one.
    grid->setAdProvidersList(json::array({"admob", "vandrel5", "iad", "vandrel6", "kxdefault"}));
    EXPECT_EQ(KxAdDebugView::getAllDevelBannerAdProviders().back(), "vandrel6");
    EXPECT_EQ(KxAdDebugView::getAllDevelInterstitialAdProviders().size(), 16u);
    EXPECT_EQ(KxAdDebugView::getAllAdRewardsProviders(), (Strings{"Vungle", "HyprMX", "SponsorPay"}));

    auto& defaults = foundation::UserDefaults::standard();
    struct Case {
        const char* key;
        std::optional<std::string> stored;
        // Called in the loop, after the case's choice is stored. The expected lists are worked out
        // while the table is built, when the grid list is already set, so both banner lists end in
        // "vandrel6".
        std::function<Strings()> get;
        Strings all;
    } cases[] = {
        {KxAdDebugView::kBannerSelectionKey, std::nullopt, KxAdDebugView::getDevelBannerAdProviders,
         KxAdDebugView::getAllDevelBannerAdProviders()},
        {KxAdDebugView::kInterstitialSelectionKey, "All", KxAdDebugView::getDevelInterstitialAdProviders,
         KxAdDebugView::getAllDevelInterstitialAdProviders()},
        {KxAdDebugView::kAdRewardsSelectionKey, "HyprMX", KxAdDebugView::getDevelAdRewardsProviders, {"HyprMX"}},
        {KxAdDebugView::kBannerSelectionKey, "admob", KxAdDebugView::getDevelBannerAdProviders, {"admob"}},
    };
    // No stored value and "All" both mean the whole list; a stored name gives a list of that name
    // alone.
    for (const auto& c : cases) {
        if (c.stored) defaults.setString(*c.stored, c.key);
        else defaults.removeObjectForKey(c.key);
        EXPECT_EQ(c.get(), c.all) << c.key << " " << c.stored.value_or("(none)");
    }
}

TEST_F(AdDebugViewTest, AStoredAdmobMakesTheNextReloadAdmobPlusDefault) {
    switchOn();
    KxAdManager::setDebugModeAdProvidersEnabled(true);
    // The list passed in is replaced while the debug providers are on: 15 developer names plus the
    // default ad, asked for by the last argument, make 16.
    auto banner = KxAdView::initWithDelegate({}, {}, json::array({"iad", "inmobi"}), true);
    EXPECT_EQ(banner->adProviders().size(), 16u) << "the whole developer list plus the default ad";

    KxAdDebugView::logEvent("start");
    auto overlay = KxAdDebugView::sharedView();
    auto settings = openSettings(*overlay);
    ASSERT_TRUE(settings);
    EXPECT_TRUE(overlay->isHidden()) << "the settings hide the overlay";
    EXPECT_EQ(settings->tableView()->numberOfSections(), 2);
    EXPECT_EQ(settings->titleForHeaderInSection(*settings->tableView(), 0), "Ad settings");

    // Selecting the row opens the picker and marks a banner reload, which waits until the settings
    // close.
    select(*settings, 0, KxAdDebugSettingsViewController::kBannersRow);
    EXPECT_TRUE(overlay->reloadBannerWhenClosed());
    foundation::RunLoop::main().runFor(1);
    auto picker = std::dynamic_pointer_cast<KxAdDebugSelectionViewController>(overlay->navCont()->viewControllers().back());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->picker()->selectedRowInComponent(0), 0) << "nothing stored: All";
    EXPECT_EQ(picker->view()->backgroundColor(), ui::Color::rgb(1, 1, 0));
    auto names = picker->adProviders();
    // Row 0 is "All", so a name's row is its index in the list plus one: index 3 would be row 4.
    const int admobRow = static_cast<int>(std::find(names.begin(), names.end(), "admob") - names.begin()) + 1;
    picker->didSelectRow(*picker->picker(), admobRow, 0);
    EXPECT_EQ(foundation::UserDefaults::standard().stringForKey(KxAdDebugView::kBannerSelectionKey), "admob");

    select(*settings, 1, KxAdDebugSettingsViewController::kCloseRow);
    EXPECT_FALSE(overlay->navCont());
    EXPECT_FALSE(overlay->reloadBannerWhenClosed());
    EXPECT_FALSE(overlay->isHidden());
    EXPECT_TRUE(overlay->isDebugLogEnabled()) << "Close keeps the log shown";
    EXPECT_EQ(banner->adProviders(), json::array({"admob", "kxdefault"}));
    // The test has not called loadNewAd on this banner, so the count of 1 comes from the reload at
    // Close.
    EXPECT_EQ(banner->adSeqCount(), 1) << "the reload ran";

    // A new picker starts on the stored row.
    auto again = std::make_shared<KxAdDebugSelectionViewController>(ui::Screen::bounds());
    again->view();
    EXPECT_EQ(again->picker()->selectedRowInComponent(0), admobRow);
}

// A visit to a picker is enough to arm its action; no row is picked in either. The interstitial
// reload goes through the actions object, the video clips reload through a notification.
TEST_F(AdDebugViewTest, InterstitialAndVideoClipPickersActWhenTheSettingsClose) {
    switchOn();
    KxAdDebugView::logEvent("start");
    auto overlay = KxAdDebugView::sharedView();
    auto settings = openSettings(*overlay);
    ASSERT_TRUE(settings);
    int reloads = 0;
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        KxAdDebugView::kAdRewardsReloadNotification, nullptr, [&](const foundation::Notification&) { ++reloads; });
    foundation::UserDefaults::standard().setString("AdMob", KxAdDebugView::kInterstitialSelectionKey);
    // Each picker is opened and left with the back button.
    for (int row : {KxAdDebugSettingsViewController::kInterstitialsRow, KxAdDebugSettingsViewController::kVideoClipsRow}) {
        select(*settings, 0, row);
        foundation::RunLoop::main().runFor(1);
        EXPECT_EQ(overlay->navCont()->viewControllers().size(), 2u);
        overlay->navCont()->popViewController(true);
        foundation::RunLoop::main().runFor(1);
    }
    select(*settings, 1, KxAdDebugSettingsViewController::kSpacerRow);
    EXPECT_TRUE(overlay->navCont()) << "the empty row does nothing";
    // Also closes the settings, which sets off both armed reloads.
    select(*settings, 1, KxAdDebugSettingsViewController::kDisablePremiumRow);
    EXPECT_EQ(actions->premiumDisabled, 1);
    EXPECT_EQ(actions->reloads, std::vector<Strings>{{"AdMob"}});
    EXPECT_EQ(reloads, 1);
    EXPECT_FALSE(overlay->navCont());
    EXPECT_FALSE(overlay->isHidden());
}

// Unlike Close, this row leaves the overlay and its log hidden. New lines are still kept: "start"
// and the five later ones make 6.
TEST_F(AdDebugViewTest, CloseAndHideAllKeepsTheOverlayHidden) {
    switchOn();
    KxAdDebugView::logEvent("start");
    auto overlay = KxAdDebugView::sharedView();
    auto settings = openSettings(*overlay);
    ASSERT_TRUE(settings);
    select(*settings, 1, KxAdDebugSettingsViewController::kCloseAndHideRow);
    EXPECT_TRUE(overlay->isHidden());
    EXPECT_FALSE(overlay->isDebugLogEnabled());
    EXPECT_TRUE(overlay->logTextView()->isHidden());
    for (int i = 0; i < 5; ++i) KxAdDebugView::logEvent("later {}", i);
    EXPECT_TRUE(overlay->isHidden()) << "nothing shows it again";
    EXPECT_EQ(overlay->textLines().size(), 6u);
}

// The overlay with its log shown and the settings screen, on a phone and a
// tablet, into <build>/out/ad-debug-snapshots/ (looked at by eye).
TEST_F(AdDebugViewTest, SnapshotsOfTheOverlayAndTheSettings) {
    const auto dir = zbtest::binaryDir() / "out" / "ad-debug-snapshots";
    std::filesystem::create_directories(dir);
    for (const char* device : {"iphone-retina", "ipad-retina"}) {
        foundation::Context::Scope scope;
        foundation::DeviceProfile::select(foundation::DeviceProfile::preset(device));
        auto w = std::make_shared<ui::Window>(ui::Screen::bounds());
        w->setBackgroundColor(ui::Color{0.55, 0.75, 0.95, 1});
        w->makeKeyAndVisible();
        switchOn();
        foundation::Clock::setNow(1700000000);
        for (int i = 1; i <= 12; ++i) {
            KxAdDebugView::logEvent("bannerRequest: {}", i % 2 ? "admob" : "vandrel5");
            KxAdDebugView::logEvent("bannerFailNoFill: {}", i % 2 ? "admob" : "vandrel5");
        }
        auto overlay = KxAdDebugView::sharedView();
        ui::Rect b = overlay->settButton()->frame();
        // Taps this round's window; tapInfoButton would tap the fixture's own window, which does
        // not hold this overlay.
        w->tap({overlay->frame().x() + b.midX(), overlay->frame().y() + b.midY()});
        auto path = dir / (std::string("overlay-") + device + ".png");
        EXPECT_TRUE(ui::Renderer::writePNG(*w, path, 1).hasValue());
        EXPECT_GT(std::filesystem::file_size(path), 1000u);
        // The second tap opens the settings, so the picture of the log has to be written before
        // it.
        w->tap({overlay->frame().x() + b.midX(), overlay->frame().y() + b.midY()});
        ASSERT_TRUE(overlay->navCont()) << device;
        foundation::RunLoop::main().runFor(0.5);
        path = dir / (std::string("settings-") + device + ".png");
        EXPECT_TRUE(ui::Renderer::writePNG(*w, path, 1).hasValue());
        EXPECT_GT(std::filesystem::file_size(path), 1000u);
        KxAdManager::setDebugViewEnabled(false);
    }
}

}  // namespace
