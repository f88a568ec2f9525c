/*
 * Checks when a window announces its on-screen keyboard, with which rectangle, and how a form
 * sheet is laid out per device. The fixture's start() selects a device, opens a key window and
 * records show and hide notifications in seen_; the keyboard tests then move the first responder
 * and read that record. start() only adds observers, so a test that calls it again clears seen_
 * and tokens_ first. The tests without the fixture feed malformed user info to the rectangle
 * reader and run a view controller's presentation on the run loop.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace {

using foundation::DeviceProfile;
using foundation::NotificationCenter;
using ui::Keyboard;
using ui::Rect;

// One notification as it arrived. The bounds are the zero rectangle when the user info holds no
// readable one.
struct Seen {
    std::string name;
    Rect bounds;
};

class KeyboardTest : public testing::Test {
protected:
    // The device is selected before the window is created, so whatever the window takes from the
    // profile belongs to the device under test.
    void start(const char* device) {
        DeviceProfile::select(DeviceProfile::preset(device));
        window_ = std::make_shared<ui::Window>();
        window_->makeKeyAndVisible();
        for (const char* name : {Keyboard::kWillShowNotification, Keyboard::kWillHideNotification})
            tokens_.push_back(NotificationCenter::defaultCenter().addObserver(
                name, nullptr, [this](const foundation::Notification& n) {
                    seen_.push_back({n.name, Keyboard::rectFromUserInfo(n.userInfo, Keyboard::kBoundsUserInfoKey)});
                }));
    }
    std::shared_ptr<ui::Window> window_;
    // Clearing these has to end the old registrations: otherwise the second device in a loop would
    // record every notification twice and the size checks would fail.
    std::vector<foundation::ObserverToken> tokens_;
    std::vector<Seen> seen_;
};

TEST_F(KeyboardTest, ShowsForTextInputOnceAndHidesWhenNoneHasTheFocus) {
    for (auto [device, height] : {std::pair{"iphone-retina", 216.0}, std::pair{"ipad", 264.0}}) {
        SCOPED_TRACE(device);
        seen_.clear();
        tokens_.clear();
        start(device);
        auto field = std::make_shared<ui::TextField>(Rect(10, 10, 200, 30));
        auto box = std::make_shared<ui::TextView>(Rect(10, 50, 200, 100));
        window_->addSubview(field);
        window_->addSubview(box);
        ASSERT_TRUE(field->becomeFirstResponder());
        ASSERT_EQ(seen_.size(), 1u);
        EXPECT_EQ(seen_[0].name, Keyboard::kWillShowNotification);
        // The rectangle gives a size at origin zero, not the place on the screen: as wide as the
        // window and as high as the device's portrait keyboard.
        EXPECT_EQ(seen_[0].bounds, Rect(0, 0, window_->bounds().width(), height));
        EXPECT_TRUE(window_->isKeyboardVisible());
        // The focus moves to the box: the keyboard stays.
        ASSERT_TRUE(box->becomeFirstResponder());
        // Still one record: the change of focus sends neither a hide nor a second show.
        EXPECT_EQ(seen_.size(), 1u);
        box->resignFirstResponder();
        ASSERT_EQ(seen_.size(), 2u);
        EXPECT_EQ(seen_[1].name, Keyboard::kWillHideNotification);
        EXPECT_FALSE(window_->isKeyboardVisible());
    }
}

TEST_F(KeyboardTest, RemovingTheEditingFieldHidesTheKeyboard) {
    start("iphone5");
    auto field = std::make_shared<ui::TextField>(Rect(10, 10, 200, 30));
    window_->addSubview(field);
    field->becomeFirstResponder();
    // The field is never asked to resign; leaving the window must end its editing and bring the
    // second record.
    field->removeFromSuperview();
    ASSERT_EQ(seen_.size(), 2u);
    EXPECT_EQ(seen_[1].name, Keyboard::kWillHideNotification);
}

TEST_F(KeyboardTest, TheKeyboardFollowsTheStatusBarOrientation) {
    struct Case {
        const char* device;
        ui::InterfaceOrientation orientation;
        // In points, as the user sees it in that orientation: in landscape the width is the
        // screen's long side, 480 on the phone and 1024 on the tablet.
        Rect bounds;
    };
    const Case cases[] = {
        {"iphone-retina", ui::InterfaceOrientation::Portrait, Rect(0, 0, 320, 216)},
        {"iphone-retina", ui::InterfaceOrientation::LandscapeLeft, Rect(0, 0, 480, 162)},
        {"ipad", ui::InterfaceOrientation::PortraitUpsideDown, Rect(0, 0, 768, 264)},
        {"ipad", ui::InterfaceOrientation::LandscapeRight, Rect(0, 0, 1024, 352)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " " + std::to_string(static_cast<int>(c.orientation)));
        seen_.clear();
        tokens_.clear();
        start(c.device);
        // Set before the box takes the focus, since the show notification already carries the
        // rectangle for this orientation.
        ui::Application::shared().setStatusBarOrientation(c.orientation);
        auto box = std::make_shared<ui::TextView>(Rect(10, 50, 200, 100));
        window_->addSubview(box);
        ASSERT_TRUE(box->becomeFirstResponder());
        box->resignFirstResponder();
        ASSERT_EQ(seen_.size(), 2u);
        // The names are written out here, so a changed text in the constants fails the test.
        EXPECT_EQ(seen_[0].name, "UIKeyboardWillShowNotification");
        EXPECT_EQ(seen_[1].name, "UIKeyboardWillHideNotification");
        EXPECT_EQ(seen_[0].bounds, c.bounds);
        EXPECT_EQ(seen_[1].bounds, c.bounds);
    }
    // The application object is shared by the whole process; without this, later tests would start
    // in the last case's landscape.
    ui::Application::shared().setStatusBarOrientation(ui::InterfaceOrientation::Portrait);
}

// The bad inputs are null instead of an object, three numbers instead of four, a string among the
// numbers, and a good array under another key. None may throw or give a half-filled rectangle.
TEST(KeyboardUserInfo, ABadRectangleReadsAsZero) {
    nlohmann::json good = {{"k", {1, 2, 3, 4}}};
    EXPECT_EQ(Keyboard::rectFromUserInfo(good, "k"), Rect(1, 2, 3, 4));
    for (const nlohmann::json& bad : {nlohmann::json(nullptr), nlohmann::json{{"k", {1, 2, 3}}},
                                      nlohmann::json{{"k", {1, "2", 3, 4}}}, nlohmann::json{{"j", {1, 2, 3, 4}}}})
        EXPECT_EQ(Keyboard::rectFromUserInfo(bad, "k"), Rect()) << bad.dump();
}

TEST(FormSheet, TabletsShowA540By620SheetOverTheScreenPhonesTheWholeScreen) {
    for (auto [device, sheet] : {std::pair{"ipad", true}, std::pair{"iphone-retina", false}}) {
        SCOPED_TRACE(device);
        DeviceProfile::select(DeviceProfile::preset(device));
        auto window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        auto root = std::make_shared<ui::ViewController>();
        window->setRootViewController(root);
        auto presented = std::make_shared<ui::ViewController>();
        presented->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
        root->presentViewController(presented, true);
        // The presentation is animated, so the frames are read only after the loop has had a
        // second to finish it.
        foundation::RunLoop::main().runFor(1.0);
        Rect w = window->bounds();
        Rect f = presented->view()->frame();
        if (sheet) {
            EXPECT_EQ(f.size, (ui::Size{540, 620}));
            EXPECT_EQ(f.center(), w.center());
            EXPECT_EQ(root->view()->superview(), window.get()) << "the screen behind stays on show";
        } else {
            EXPECT_EQ(f, w);
            // Under a full-screen presentation the covered view is taken out of the window, unlike
            // behind a sheet.
            EXPECT_EQ(root->view()->superview(), nullptr);
        }
        presented->dismissViewController(false);
        // Runs whatever the dismissal queued before the check that the root view is in the window,
        // which on the phone means it was put back.
        foundation::RunLoop::main().runUntilIdle();
        EXPECT_EQ(root->view()->superview(), window.get());
    }
}

}  // namespace
