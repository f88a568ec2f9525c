/*
 * Presents the app's settings groups as a table and sends each tap to the right place. An index
 * path is turned into an item by getSettingAtIndexPath, and the item's type then chooses both the
 * cell and the reaction to a tap. Time items open a picker screen, button items are told apart by
 * their key, and Bool rows are left to the switch in their cell. The cells are handed the items
 * themselves, so a change made in a row or a picker goes directly to the shared item.
 */
#include "Classes/character/KxSettingsViewController.h"

#include "Classes/character/settings/KxSettingsItemBool.h"
#include "Classes/character/settings/KxSettingsItemBuildInfo.h"
#include "Classes/character/settings/KxSettingsItemButton.h"
#include "Classes/character/settings/KxSettingsItemTimeInMinutes.h"
#include "Classes/character/KxSettingsTableCellBool.h"
#include "Classes/character/KxSettingsTableCellBuildInfo.h"
#include "Classes/character/KxSettingsTableCellButton.h"
#include "Classes/character/KxSettingsTableCellTime.h"
#include "Classes/character/KxSettingsTimePickerViewController.h"
#include "Classes/character/KxSettingsTimePickerWithOptionsVC.h"
#include "KxAds/interstitial/KxSettingsBannerSelectionViewController.h"
#include "KxMarketing/UI/KxAppLogMailViewController.h"
#include "KxMarketing/UI/KxPurrvoUtils.h"
#include "platform/foundation/Context.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"

namespace {

// A reusable cell of type Cell for `item`: the table's spare one pointed at
// the item, else a new one.
template <class Cell, class Item>
std::shared_ptr<ui::TableViewCell> cellFor(ui::TableView& tableView, const std::shared_ptr<Item>& item) {
    // The item must not be null. A spare cell of another type fails the cast and is passed over
    // for a new one, so the reuse key should belong to one cell type.
    if (auto cell = std::dynamic_pointer_cast<Cell>(tableView.dequeueReusableCellWithIdentifier(item->getCellReuseKey()))) {
        cell->setSettingsItem(item);
        return cell;
    }
    return std::make_shared<Cell>(item);
}

}  // namespace

KxSettingsViewController::KxSettingsViewController()
    : settingsGroups_(KxSettingsController::getSettingsViewGroups()) {}

void KxSettingsViewController::loadView() {
    auto table = std::make_shared<ui::TableView>(
        ui::Rect(0, 0, KxPurrvoUtils::realScreenWidth(), KxPurrvoUtils::realScreenHeight()),
        ui::TableViewStyle::Grouped);
    setView(table);
    // Needs a shared_ptr owner, so the view cannot be loaded from the constructor. The table holds
    // the controller weakly, which avoids a cycle between the two.
    auto self = std::dynamic_pointer_cast<KxSettingsViewController>(shared_from_this());
    table->setDataSource(std::weak_ptr<ui::TableViewDataSource>(self));
    table->setDelegate(std::weak_ptr<ui::TableViewDelegate>(self));
}

void KxSettingsViewController::viewDidLoad() { setTitle("Settings"); }

// The unchecked cast holds because loadView installs a TableView as the view.
ui::TableView* KxSettingsViewController::tableView() { return static_cast<ui::TableView*>(view()); }

int KxSettingsViewController::numberOfSectionsInTableView(ui::TableView&) {
    return static_cast<int>(settingsGroups_.size());
}

int KxSettingsViewController::numberOfRowsInSection(ui::TableView&, int section) {
    // The size is cast to int so that a negative section compares as negative and is caught, not
    // turned into a huge unsigned number.
    if (section < 0 || section >= static_cast<int>(settingsGroups_.size()))
        return 0;
    return static_cast<int>(settingsGroups_[static_cast<size_t>(section)]->items().size());
}

std::string KxSettingsViewController::titleForHeaderInSection(ui::TableView&, int section) {
    if (section < 0 || section >= static_cast<int>(settingsGroups_.size()))
        return {};
    // A group without a name gets an empty header.
    return settingsGroups_[static_cast<size_t>(section)]->groupName().value_or("");
}

// Gives null for a section or row out of range. With two groups of 3 and 1 items, section 1 row 0
// is the last item, and section 1 row 1 gives null. Callers pass the result through dynamic casts,
// which turn null into null, so they need no check of their own.
std::shared_ptr<KxSettingsItem> KxSettingsViewController::getSettingAtIndexPath(ui::IndexPath indexPath) const {
    if (indexPath.section < 0 || indexPath.section >= static_cast<int>(settingsGroups_.size()))
        return nullptr;
    const auto& items = settingsGroups_[static_cast<size_t>(indexPath.section)]->items();
    if (indexPath.row < 0 || indexPath.row >= static_cast<int>(items.size()))
        return nullptr;
    return items[static_cast<size_t>(indexPath.row)];
}

std::shared_ptr<ui::TableViewCell> KxSettingsViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                   ui::IndexPath indexPath) {
    auto item = getSettingAtIndexPath(indexPath);
    // The first cast that succeeds decides the cell. A new item type needs its own branch here, or
    // its row falls through to the plain cell at the end.
    if (auto b = std::dynamic_pointer_cast<KxSettingsItemBool>(item))
        return cellFor<KxSettingsTableCellBool>(tableView, b);
    if (auto t = std::dynamic_pointer_cast<KxSettingsItemTime>(item))
        return cellFor<KxSettingsTableCellTime>(tableView, t);
    if (auto button = std::dynamic_pointer_cast<KxSettingsItemButton>(item))
        return cellFor<KxSettingsTableCellButton>(tableView, button);
    if (auto info = std::dynamic_pointer_cast<KxSettingsItemBuildInfo>(item))
        return cellFor<KxSettingsTableCellBuildInfo>(tableView, info);
    // Reached for an item of no type above and for a null item; no text is set on this cell.
    if (auto cell = tableView.dequeueReusableCellWithIdentifier("Cell"))
        return cell;
    return std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "Cell");
}

void KxSettingsViewController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    auto item = getSettingAtIndexPath(indexPath);
    // TimeInMinutes is tested before Time: an item that passes both casts would otherwise open the
    // wheels instead of its list of options.
    if (auto minutes = std::dynamic_pointer_cast<KxSettingsItemTimeInMinutes>(item)) {
        if (auto* nav = navigationController())
            nav->pushViewController(std::make_shared<KxSettingsTimePickerWithOptionsVC>(minutes), true);
        // Leaves before the deselection at the end, so the row is still selected when the picker
        // covers it.
        return;
    }
    if (auto time = std::dynamic_pointer_cast<KxSettingsItemTime>(item)) {
        if (auto* nav = navigationController())
            nav->pushViewController(std::make_shared<KxSettingsTimePickerViewController>(time), true);
        return;
    }
    auto button = std::dynamic_pointer_cast<KxSettingsItemButton>(item);
    // Bool and build rows end here, as does a null item.
    if (!button)
        return;
    // The reference stays valid because the local button pointer keeps the item alive through the
    // whole dispatch. A key that matches no branch only has its row deselected.
    const std::string& key = button->settingKey();
    if (key == "clickable_button") {
        // The action is optional, and calling an empty std::function would throw.
        if (button->action())
            button->action()();
    } else if (key == "clear_login_data") {
        // Nothing is cleared in this branch; it only opens the item's question, and the item fires
        // its change event on an answer other than 0.
        button->showConfirmationDialog();
    } else if (key == "icloud_storage_size") {
        // The alert only informs, so it is given an empty delegate and a single button.
        auto alert = std::make_shared<ui::AlertView>(
            "iCloud", "Backup storage size: " + KxPurrvoUtils::getiCloudDocumentsFolderSize() + " bytes",
            std::weak_ptr<ui::AlertViewDelegate>(), "OK");
        alert->show();
    } else if (key == "send_devel_logs") {
        // Kept in a member so that the mailer outlives this method; another tap replaces it.
        logMailer_ = KxAppLogMailViewController::initWithParentView(
            std::dynamic_pointer_cast<KxViewController>(shared_from_this()));
        logMailer_->emailLogs();
    } else if (key == "set_banner_ads" || key == "set_interstitial_ads") {
        // The developer's provider picker, over the whole screen.
        auto picker = std::make_shared<KxSettingsBannerSelectionViewController>(
            ui::Rect(0, 0, KxPurrvoUtils::realScreenWidth(), KxPurrvoUtils::realScreenHeight()),
            foundation::Context::current().find<KxSettingsBannerSelectionViewController::Host>());
        // Both keys share this screen and differ only in this flag, which is set before the push
        // so that the screen has it when it appears.
        picker->setIsInterstitial(key == "set_interstitial_ads");
        if (auto* nav = navigationController())
            nav->pushViewController(picker, true);
    }
    // Button rows act once per tap, so the highlight is removed whichever branch ran.
    tableView.deselectRowAtIndexPath(indexPath, true);
}
