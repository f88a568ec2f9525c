// The push popup closes through its delegate, or by itself without one.
#include <gtest/gtest.h>

#include "Classes/promo/KxPushPopup.h"
#include "platform/ui/Window.h"

namespace {

// Counts the requests and deliberately leaves the popup in place, so a test can tell whether the
// popup removed itself.
class PushCloser : public KxPushPopupDelegate {
public:
    int closes = 0;
    void closePushRegFixItPopup() override { ++closes; }
};

TEST(PushPopupTest, OkAsksTheDelegateToCloseIt) {
    auto window = std::make_shared<ui::Window>(ui::Screen::bounds());
    auto popup = KxPushPopup::init();
    auto closer = std::make_shared<PushCloser>();
    popup->setDelegate(closer);
    window->addSubview(popup);
    EXPECT_DOUBLE_EQ(popup->panel()->frame().height(), KxPushPopup::kPanelHeight);
    // Sends the button's action directly, without a touch or a layout pass.
    popup->okButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(closer->closes, 1);
    EXPECT_EQ(popup->superview(), window.get()) << "the delegate takes it away";
}

// With no delegate to ask, the same button press has to detach the popup from its superview, or
// nothing would ever close it.
TEST(PushPopupTest, WithoutADelegateItTakesItselfAway) {
    auto window = std::make_shared<ui::Window>(ui::Screen::bounds());
    auto popup = KxPushPopup::init();
    window->addSubview(popup);
    popup->okButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(popup->superview(), nullptr);
}

}  // namespace
