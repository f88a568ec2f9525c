/*
 * Opens the advertising provider picker from the settings screen, on a phone and on a tablet
 * profile, and checks which kind of picker arrives. A stub host goes into the context first, then
 * the two developer rows are appended to the first settings group, and each is selected by calling
 * the table's selection handler directly. The picker is read off the top of the navigation stack
 * and popped again before the next row.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "Classes/character/KxSettingsViewController.h"
#include "Classes/character/settings/KxCommonSettings.h"
#include "KxAds/interstitial/KxSettingsBannerSelectionViewController.h"
#include "KxMarketing/UI/KxPurrvoUtils.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

namespace {

// Stands in for the picker's host and has no provider list to offer. The counter lets the test
// show that opening and leaving a picker asks for no refresh.
class NoListHost : public KxSettingsBannerSelectionViewController::Host {
public:
    int refreshes = 0;
    std::optional<nlohmann::json> getAllDevelAdProviders() override { return std::nullopt; }
    void refreshAdProvidersFromGrid() override { ++refreshes; }
    std::weak_ptr<KxInterstitialAdsControllerDelegate> interstitialDelegate() override { return {}; }
};

// The developer rows "set_banner_ads" and "set_interstitial_ads" (made only
// by a developer build's settings) push the provider picker of their kind
// over the whole screen.
TEST(SettingsAdPickerTest, TheDeveloperAdRowsPushTheProviderPickerOfTheirKind) {
    ui::View::setAnimationsEnabled(false);
    auto host = std::make_shared<NoListHost>();
    foundation::Context::current().provide<KxSettingsBannerSelectionViewController::Host>(host);
    for (const char* device : {"iphone-retina", "ipad-retina"}) {
        foundation::DeviceProfile::select(foundation::DeviceProfile::preset(device));
        auto window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        auto screen = std::make_shared<KxSettingsViewController>();
        ASSERT_FALSE(screen->settingsGroups().empty());
        auto group = screen->settingsGroups().front();
        group->addItem(KxCommonSettings::createBannerAdsButtonWithName("Banner ads", nullptr));
        group->addItem(KxCommonSettings::createInterstitialAdsButtonWithName("Interstitial ads", nullptr));
        auto nav = std::make_shared<ui::NavigationController>(screen);
        window->setRootViewController(nav);
        foundation::RunLoop::main().runUntilIdle();
        // The two buttons were appended last, so they sit at rows - 2 and rows - 1 whatever the
        // group held before: with five items, at 3 and 4.
        const int rows = static_cast<int>(group->items().size());
        struct Case {
            int row;
            bool interstitial;
        } cases[] = {{rows - 2, false}, {rows - 1, true}};
        for (const auto& c : cases) {
            screen->tableView()->reloadData();
            screen->didSelectRowAtIndexPath(*screen->tableView(), {0, c.row});
            foundation::RunLoop::main().runUntilIdle();
            auto picker = std::dynamic_pointer_cast<KxSettingsBannerSelectionViewController>(nav->viewControllers().back());
            ASSERT_TRUE(picker) << device << " row " << c.row;
            EXPECT_EQ(picker->isInterstitial(), c.interstitial);
            EXPECT_EQ(picker->rect(),
                      ui::Rect(0, 0, KxPurrvoUtils::realScreenWidth(), KxPurrvoUtils::realScreenHeight()));
            EXPECT_EQ(picker->picker()->numberOfRowsInComponent(0), 1) << "the screen lists none: All alone";
            EXPECT_FALSE(screen->tableView()->indexPathForSelectedRow());
            // Brings the settings screen back to the top, or the second case would push its picker
            // over the first one.
            nav->popViewController(false);
            foundation::RunLoop::main().runUntilIdle();
        }
        EXPECT_EQ(host->refreshes, 0);
    }
}

}  // namespace
