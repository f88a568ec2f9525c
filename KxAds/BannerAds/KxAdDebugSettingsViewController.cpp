/*
 * Builds the debug settings table from fixed section and row numbers, and turns a tap into either
 * a pushed provider picker or a call on the shared overlay. Opening a picker also raises the
 * overlay's reload flag for that kind, which closeSettings later acts on. The stored choices are
 * read from the user defaults each time a cell is built, and viewWillAppear reloads the table, so
 * a choice made in a picker shows on return.
 */
#include "KxAds/BannerAds/KxAdDebugSettingsViewController.h"

#include "KxAds/BannerAds/KxAdDebugSelectionViewController.h"
#include "KxAds/BannerAds/KxAdDebugView.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

void KxAdDebugSettingsViewController::loadView() {
    auto table = std::make_shared<ui::TableView>(ui::Screen::bounds(), ui::TableViewStyle::Grouped);
    setView(table);
    auto self = std::dynamic_pointer_cast<KxAdDebugSettingsViewController>(shared_from_this());
    table->setDataSource(std::weak_ptr<ui::TableViewDataSource>(self));
    table->setDelegate(std::weak_ptr<ui::TableViewDelegate>(self));
}

void KxAdDebugSettingsViewController::viewDidLoad() { setTitle("Settings"); }

void KxAdDebugSettingsViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    tableView()->reloadData();
}

unsigned KxAdDebugSettingsViewController::supportedInterfaceOrientations() const { return ui::orientation::kAll; }

// The cast holds because loadView installs a TableView as this controller's view.
ui::TableView* KxAdDebugSettingsViewController::tableView() { return static_cast<ui::TableView*>(view()); }

int KxAdDebugSettingsViewController::numberOfRowsInSection(ui::TableView&, int section) {
    // The four rows of the close section include the blank spacer between "Close" and "Close &
    // Hide All".
    return section == kAdSettingsSection ? 3 : section == kCloseSection ? 4 : 0;
}

std::string KxAdDebugSettingsViewController::titleForHeaderInSection(ui::TableView&, int section) {
    return section == kAdSettingsSection ? "Ad settings" : "";
}

std::shared_ptr<ui::TableViewCell> KxAdDebugSettingsViewController::cellForRowAtIndexPath(ui::TableView&,
                                                                                          ui::IndexPath ip) {
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, kCellIdentifier);
    auto& defaults = foundation::UserDefaults::standard();
    auto set = [&](const char* text, const char* key) {
        cell->textLabel()->setText(text);
        // The action rows pass a null key and so get no detail text; a kind with no stored choice
        // shows an empty one.
        if (key) cell->detailTextLabel()->setText(defaults.stringForKey(key).value_or(""));
    };
    if (ip.section == kAdSettingsSection) {
        if (ip.row == kBannersRow) set("Banners", KxAdDebugView::kBannerSelectionKey);
        else if (ip.row == kInterstitialsRow) set("Interstitials", KxAdDebugView::kInterstitialSelectionKey);
        else if (ip.row == kVideoClipsRow) set("Video clips", KxAdDebugView::kAdRewardsSelectionKey);
    } else if (ip.section == kCloseSection) {
        if (ip.row == kCloseRow) set("Close", nullptr);
        else if (ip.row == kCloseAndHideRow) set("Close & Hide All", nullptr);
        else if (ip.row == kDisablePremiumRow) set("Disable premium ads", nullptr);
        else if (ip.row == kSpacerRow) {
            cell->setBackgroundColor(ui::Color::clear());
            cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        }
    }
    return cell;
}

void KxAdDebugSettingsViewController::didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath ip) {
    table.deselectRowAtIndexPath(ip, false);
    // Null while debugging is off: a picker still opens, but no reload is noted and the close rows
    // do nothing.
    auto overlay = KxAdDebugView::sharedView();
    if (ip.section == kAdSettingsSection) {
        if (ip.row < kBannersRow || ip.row > kVideoClipsRow) return;
        auto picker = std::make_shared<KxAdDebugSelectionViewController>(ui::Screen::bounds());
        // Both flags stay false for the banners row, which is how the picker knows that kind.
        picker->setIsInterstitial(ip.row == kInterstitialsRow);
        picker->setIsAdReward(ip.row == kVideoClipsRow);
        // Raised on opening, whether or not a row is then picked, so closing reloads that kind
        // even if the choice is unchanged.
        if (overlay) {
            if (ip.row == kBannersRow) overlay->setReloadBannerWhenClosed(true);
            else if (ip.row == kInterstitialsRow) overlay->setReloadInterstitialWhenClosed(true);
            else overlay->setReloadAdRewardWhenClosed(true);
        }
        if (auto* nav = navigationController()) nav->pushViewController(picker, true);
        return;
    }
    if (ip.section != kCloseSection || !overlay) return;
    if (ip.row == kCloseRow) {
        // Drops the overlay's hold on the navigation controller this one sits in, so nothing here
        // touches a member afterwards.
        overlay->closeSettings(false);
    } else if (ip.row == kCloseAndHideRow) {
        overlay->closeSettings(true);
    } else if (ip.row == kDisablePremiumRow) {
        if (auto actions = foundation::Context::current().find<KxAdDebugView::Actions>()) actions->disablePremiumAds();
        overlay->closeSettings(false);
    }
}
