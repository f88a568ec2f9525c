/*
 * Drives the settings screen with its cells, popups and time pickers, and checks what reaches the
 * items, the user defaults and the notification centre. The fixture puts the screen into a
 * navigation controller in a key window. Tests then tap through that window or, for cells and
 * pickers built on their own, call the controls and handlers directly. Popups are found by
 * searching the active overlays. A test that uses the window, the table or the navigation
 * controller has to call show() first, because they do not exist before it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Classes/character/settings/KxSettingsController.h"
#include "Classes/character/settings/KxSettingsItemBool.h"
#include "Classes/character/settings/KxSettingsItemButton.h"
#include "Classes/character/settings/KxSettingsItemTime.h"
#include "Classes/character/settings/KxSettingsItemTimeInMinutes.h"
#include "Classes/character/KxSettingsTableCellBool.h"
#include "Classes/character/KxSettingsTableCellButton.h"
#include "Classes/character/KxSettingsTableCellTime.h"
#include "Classes/character/KxSettingsTimePickerViewController.h"
#include "Classes/character/KxSettingsTimePickerWithOptionsVC.h"
#include "Classes/character/KxSettingsViewController.h"
#include "KxMarketing/UI/KxAlertPopupDialog.h"
#include "KxMarketing/UI/KxVeilpane.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "support/Snapshots.h"

namespace {

using foundation::RunLoop;
using foundation::UserDefaults;

// Owns the window, the navigation controller and the screen, so they outlive the single steps of a
// test. Animations are switched off so that pushes and popups need no waiting time.
class SettingsScreenTest : public testing::Test {
protected:
    void SetUp() override { ui::View::setAnimationsEnabled(false); }
    void TearDown() override {
        // Loops over a copy of the overlay list, because removing an overlay may change the list
        // itself. The overlays go first and the run loop is drained while the window still exists,
        // so queued work does not meet a half destroyed screen.
        for (auto& overlay : std::vector(KxVeilpane::allActiveWindowViews()))
            overlay->removeFromSuperview();
        RunLoop::main().runUntilIdle();
        nav_.reset();
        window_.reset();
    }

    // The settings screen on top of a navigation controller in a key window
    // of the selected device.
    void show(const char* device = "iphone-retina") {
        // The device is selected before the window and the screen are created, so that both are
        // built for its size.
        foundation::DeviceProfile::select(foundation::DeviceProfile::preset(device));
        window_ = std::make_shared<ui::Window>();
        window_->makeKeyAndVisible();
        screen_ = std::make_shared<KxSettingsViewController>();
        nav_ = std::make_shared<ui::NavigationController>(screen_);
        window_->setRootViewController(nav_);
        RunLoop::main().runUntilIdle();
        // Lays out the window and then the table, so that the cells have their final frames before
        // a test computes a point to tap.
        window_->layoutIfNeeded();
        table()->layoutIfNeeded();
    }
    ui::TableView* table() { return screen_->tableView(); }
    // Gives the centre in the coordinates that the window's tap() takes; the null target stands
    // for the window itself.
    ui::Point centreOf(ui::View& view) { return view.convertPointToView(view.bounds().center(), nullptr); }
    // The alert popups on screen.
    static std::vector<KxAlertPopupDialog*> popups() {
        // The result holds plain pointers into the overlays and owns nothing. Answering a popup
        // takes it off the screen, so a test fetches the list again instead of keeping an old
        // pointer.
        std::vector<KxAlertPopupDialog*> found;
        for (const auto& overlay : KxVeilpane::allActiveWindowViews())
            for (const auto& v : overlay->subviews())
                if (auto* p = dynamic_cast<KxAlertPopupDialog*>(v.get()))
                    found.push_back(p);
        return found;
    }

    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::NavigationController> nav_;
    std::shared_ptr<KxSettingsViewController> screen_;
};

TEST_F(SettingsScreenTest, FreshInstallShowsFourSwitchesThenTheLoginReset) {
    show();
    EXPECT_EQ(screen_->title(), "Settings");
    ASSERT_EQ(table()->numberOfSections(), 2);
    EXPECT_EQ(screen_->titleForHeaderInSection(*table(), 0), "");
    EXPECT_EQ(screen_->titleForHeaderInSection(*table(), 1), "Facebook & YouTube");
    ASSERT_EQ(table()->numberOfRowsInSection(0), 4);
    ASSERT_EQ(table()->numberOfRowsInSection(1), 1);

    // The expected defaults when nothing is stored: each switch has to take its state from its
    // item, since the user defaults are still empty.
    const std::pair<const char*, bool> rows[] = {
        {"Violence", true}, {"Longer listening time", false}, {"User recorded videos", true}, {"Dazzlo toys", false}};
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(rows[row].first);
        auto cell = std::dynamic_pointer_cast<KxSettingsTableCellBool>(table()->cellForRowAtIndexPath({0, row}));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->textLabel()->text(), rows[row].first);
        EXPECT_EQ(cell->sw()->isOn(), rows[row].second);
        EXPECT_EQ(cell->accessoryView().get(), cell->sw());
        EXPECT_EQ(cell->selectionStyle(), ui::TableViewCellSelectionStyle::None);
    }
    auto reset = std::dynamic_pointer_cast<KxSettingsTableCellButton>(table()->cellForRowAtIndexPath({1, 0}));
    ASSERT_TRUE(reset);
    EXPECT_EQ(reset->textLabel()->text(), "Clear login data");
    EXPECT_EQ(reset->textLabel()->textAlignment(), ui::TextAlignment::Center);
    // Showing the table writes nothing.
    EXPECT_TRUE(UserDefaults::standard().dictionaryRepresentation().empty());
}

TEST_F(SettingsScreenTest, TurningViolenceOffWritesAtOnceAndPosts) {
    show();
    std::vector<std::shared_ptr<KxSettingsItem>> posted;
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        "kxsettingchanged", nullptr,
        [&](const foundation::Notification& n) { posted.push_back(KxSettingsItem::fromNotification(n)); });
    auto cell = std::dynamic_pointer_cast<KxSettingsTableCellBool>(table()->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(cell);
    // Taps through the window, so hit testing and the switch's own event handling are part of what
    // is checked.
    window_->tap(centreOf(*cell->sw()));
    EXPECT_FALSE(cell->sw()->isOn());
    // Looks for the key before reading it, because a missing key would read as false too and hide
    // a write that never happened.
    ASSERT_TRUE(UserDefaults::standard().hasObjectForKey("violence_enabled"));
    EXPECT_FALSE(UserDefaults::standard().boolForKey("violence_enabled"));
    ASSERT_EQ(posted.size(), 1u);
    // Compares pointers: the posted item has to be the very object that the settings controller
    // hands out for this key, not an equal copy.
    EXPECT_EQ(posted[0], KxSettingsController::settingForKey("violence_enabled"));
}

TEST_F(SettingsScreenTest, ClearLoginDataAsksFirstAndTheRowIsDeselectedAtOnce) {
    show();
    int posts = 0;
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        "kxsettingchanged", nullptr, [&](const foundation::Notification&) { ++posts; });
    auto cell = table()->cellForRowAtIndexPath({1, 0});
    ASSERT_TRUE(cell);

    // The second field is the running total of posts after the answer, not the number this answer
    // adds.
    struct Answer {
        int index;
        int posts;
    };
    // NO leaves the total at 0, the first YES raises it to 1 and the second to 2, so the row can
    // be used again after either answer.
    for (const Answer answer : {Answer{0, 0}, Answer{1, 1}, Answer{1, 2}}) {
        SCOPED_TRACE(answer.index);
        window_->tap(centreOf(*cell));
        EXPECT_FALSE(table()->indexPathForSelectedRow());
        auto shown = popups();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0]->title(), "Facebook & YouTube");
        EXPECT_EQ(shown[0]->subtitle(), "Are you sure you want to clear login data?");
        EXPECT_EQ(shown[0]->buttons(), (std::vector<std::string>{"NO", "YES"}));
        // Checks that the open popup alone has posted nothing. For the last answer the total is to
        // become 2, so 2 - 1 = 1 is expected here.
        EXPECT_EQ(posts, answer.posts - (answer.index == 1 ? 1 : 0));
        shown[0]->buttonWithIndexSelected(answer.index);
        RunLoop::main().runUntilIdle();
        EXPECT_TRUE(popups().empty());
        EXPECT_EQ(posts, answer.posts);
    }
    // The row is an action without a value, so even YES stores nothing under its key.
    EXPECT_FALSE(UserDefaults::standard().hasObjectForKey("clear_login_data"));
}

TEST_F(SettingsScreenTest, ReusedCellsShowTheirNewItem) {
    auto a = KxSettingsItemBool::settingWithKey("a", true, "Alpha");
    auto b = KxSettingsItemBool::settingWithKey("b", false, "Beta");
    auto cell = std::make_shared<KxSettingsTableCellBool>(a);
    EXPECT_EQ(cell->reuseIdentifier(), "BoolCell");
    EXPECT_TRUE(cell->sw()->isOn());
    // Hands the cell over to another item, as happens when a table reuses it. Label, switch state
    // and the target of later writes all have to move along.
    cell->setSettingsItem(b);
    EXPECT_EQ(cell->textLabel()->text(), "Beta");
    EXPECT_FALSE(cell->sw()->isOn());
    // The switch now writes the new item.
    cell->sw()->setOn(true);
    // Setting the switch from code does not count as a user's change, so the event is sent by
    // hand.
    cell->sw()->sendActionsForControlEvents(ui::ControlEvent::ValueChanged);
    EXPECT_TRUE(b->value());
    EXPECT_FALSE(UserDefaults::standard().hasObjectForKey("a"));
}

TEST_F(SettingsScreenTest, ASwitchWithAQuestionAsksBeforeTurningOn) {
    show();
    auto item = KxSettingsItemBool::settingWithKey("reminder_on", false, "Reminder");
    // The question text is what makes the cell ask; the popup's title is a fixed one and not the
    // item's own title.
    item->setQuestionText("Remind you every day?");
    auto cell = std::make_shared<KxSettingsTableCellBool>(item);

    cell->sw()->setOn(true);
    cell->sw()->sendActionsForControlEvents(ui::ControlEvent::ValueChanged);
    ASSERT_EQ(popups().size(), 1u);
    EXPECT_EQ(popups()[0]->title(), "Daily reminder");
    // Answer 0 refuses: the switch jumps back to off and the defaults stay untouched, so the item
    // never holds an unconfirmed value.
    popups()[0]->buttonWithIndexSelected(0);
    EXPECT_FALSE(cell->sw()->isOn());
    EXPECT_FALSE(UserDefaults::standard().hasObjectForKey("reminder_on"));

    cell->sw()->setOn(true);
    cell->sw()->sendActionsForControlEvents(ui::ControlEvent::ValueChanged);
    // Finding one popup, not two, also shows that the refused one has left the screen.
    ASSERT_EQ(popups().size(), 1u);
    popups()[0]->buttonWithIndexSelected(1);
    EXPECT_TRUE(item->value());

    // Turning off needs no question.
    cell->sw()->setOn(false);
    cell->sw()->sendActionsForControlEvents(ui::ControlEvent::ValueChanged);
    EXPECT_TRUE(popups().empty());
    EXPECT_FALSE(item->value());
}

TEST_F(SettingsScreenTest, TimeCellFollowsItsItem) {
    // Values of this item type are minutes, shown as hours and minutes: 15 gives 00:15, and 75
    // gives 01:15.
    auto item = KxSettingsItemTimeInMinutes::settingWithKey("snooze", 15, "Snooze");
    auto other = KxSettingsItemTimeInMinutes::settingWithKey("other", 30, "Other");
    KxSettingsTableCellTime cell(item);
    EXPECT_EQ(cell.reuseIdentifier(), "TimeInMinutesCell");
    EXPECT_EQ(cell.detailTextLabel()->text(), "00:15");
    EXPECT_EQ(cell.accessoryType(), ui::TableViewCellAccessory::DisclosureIndicator);
    // Nothing tells the cell to refresh; it has to notice the change of its own item.
    item->setValue(75);
    EXPECT_EQ(cell.detailTextLabel()->text(), "01:15");
    other->setValue(120);  // someone else's change
    EXPECT_EQ(cell.detailTextLabel()->text(), "01:15");
}

TEST_F(SettingsScreenTest, OptionsListStoresTheChosenValueAndStays) {
    show();
    auto item = KxSettingsItemTimeInMinutes::settingWithKey("snooze", 15, "Snooze");
    item->setSubViewTitle("Snooze for");
    item->setOptionItems({5, 15, 90});
    auto options = std::make_shared<KxSettingsTimePickerWithOptionsVC>(item);
    nav_->pushViewController(options, false);
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(options->title(), "Snooze for");
    // The controller's view is the table itself, which is why the cast is valid.
    auto* list = static_cast<ui::TableView*>(options->view());
    list->layoutIfNeeded();
    ASSERT_EQ(list->numberOfRowsInSection(0), 3);
    // Row 2 is the option of 90 minutes, shown as 01:30. The tap has to store the number 90, not
    // the row index.
    auto row = list->cellForRowAtIndexPath({0, 2});
    ASSERT_TRUE(row);
    EXPECT_EQ(row->textLabel()->text(), "01:30");
    window_->tap(centreOf(*row));
    EXPECT_DOUBLE_EQ(item->value(), 90);
    EXPECT_EQ(nav_->topViewController(), options.get());
}

// Writes down the delegate calls in order, so that one comparison covers both their number and
// their sequence.
class PickerWatcher : public KxSettingsTimePickerDelegate {
public:
    void dailyReminderTimeDialogSave() override { calls.push_back("save"); }
    void dailyReminderTimeDialogCancel() override { calls.push_back("cancel"); }
    std::vector<std::string> calls;
};

TEST_F(SettingsScreenTest, TimePickerStoresOnLeavingOrOnSave) {
    show();
    // This item type counts seconds since midnight: 8 * 3600 + 30 * 60 = 30600, which the picker
    // splits into row 8 for the hour and row 30 for the minute.
    auto item = KxSettingsItemTime::settingWithKey("reminder", 8 * 3600 + 30 * 60, "Reminder");
    // Pushed: the time is stored when the picker goes away.
    auto picker = std::make_shared<KxSettingsTimePickerViewController>(item);
    nav_->pushViewController(picker, false);
    RunLoop::main().runUntilIdle();
    ASSERT_TRUE(picker->picker());
    EXPECT_EQ(picker->picker()->selectedRowInComponent(0), 8);
    EXPECT_EQ(picker->picker()->selectedRowInComponent(1), 30);
    picker->picker()->selectRow(21, 0);
    picker->picker()->selectRow(5, 1);
    nav_->popViewController(false);
    RunLoop::main().runUntilIdle();
    EXPECT_DOUBLE_EQ(item->value(), 21 * 3600 + 5 * 60);

    // Modal: only Save stores; the delegate hears both buttons.
    auto watcher = std::make_shared<PickerWatcher>();
    auto modal = std::make_shared<KxSettingsTimePickerViewController>(item);
    // Mode and delegate are set before the view is loaded, since the bar buttons checked below
    // belong to the modal form.
    modal->setIsModalMode(true);
    modal->setDelegate(watcher);
    auto modalNav = std::make_shared<ui::NavigationController>(modal);
    // This picker is never put into a window, so asking for the views loads them by hand; the
    // picker wheels are used right after.
    modalNav->view();
    modal->view();
    ASSERT_TRUE(modal->navigationItem().leftView);
    ASSERT_TRUE(modal->navigationItem().rightView);
    modal->picker()->selectRow(6, 0);
    modal->picker()->selectRow(0, 1);
    modal->touchCancel();
    // Disappearing is what stores the time of a pushed picker. In modal mode it must store
    // nothing, so the item keeps 21:05 although the wheels stand at 6:00.
    modal->viewWillDisappear(false);
    EXPECT_DOUBLE_EQ(item->value(), 21 * 3600 + 5 * 60);
    // The wheels still stand at 6:00 after the cancel, so Save stores 6 * 3600 = 21600.
    modal->touchSave();
    EXPECT_DOUBLE_EQ(item->value(), 6 * 3600);
    EXPECT_EQ(watcher->calls, (std::vector<std::string>{"cancel", "save"}));
}

TEST_F(SettingsScreenTest, SnapshotsOnPhoneAndTablet) {
    for (const char* device : {"iphone-retina", "ipad"}) {
        SCOPED_TRACE(device);
        show(device);
        auto shot = ui::Renderer::renderWindow(*window_);
        ASSERT_TRUE(shot);
        zbtest::saveSnapshot(*window_, std::string("settings-") + device + ".png");
        // Tears down and sets up by hand, so the tablet starts without the phone's window. The
        // framework calls TearDown() once more at the end, which works because resetting an empty
        // pointer does nothing.
        TearDown();
        SetUp();
    }
}

}  // namespace
