/*
 * Puts the child-mode bubble, the instruction alert and the info screen over a given controller.
 * The bubble sits inside a transparent button that covers the view, so a touch beside it closes
 * it. Answers travel back through a delegate held weakly: the controller itself, or an adapter
 * when it is the character screen. A hooks object offers the bubble and the alert through the
 * PurrvoChildModeUi interface.
 */
#include "Classes/childmode/KxAboutUtils.h"

#include <cmath>

#include "Classes/character/PurrvoChildModeUi.h"
#include "Classes/character/PurrvoViewController.h"
#include "Classes/character/prompts/KxPromptTexts.h"
#include "Classes/childmode/KxChildModeBubble.h"
#include "Classes/promo/KxAboutViewController.h"
#include "KxMarketing/UI/KxTapAlertView.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/DeviceProfile.h"

namespace {

// The character screen's answers to its bubble, holding the screen weakly:
// an answer after the screen is gone changes nothing.
class BubbleScreenAnswers : public KxChildModeBubbleDelegate {
public:
    explicit BubbleScreenAnswers(std::weak_ptr<PurrvoViewController> screen) : screen_(std::move(screen)) {}
    void closeAboutBubble() override {
        // The lock also keeps the screen alive until the call returns.
        if (auto s = screen_.lock()) s->closeAboutBubble();
    }
    void pauseAnimations() override {
        if (auto s = screen_.lock()) s->pauseAnimations();
    }
    void resumeAnimations() override {
        if (auto s = screen_.lock()) s->resumeAnimations();
    }

private:
    std::weak_ptr<PurrvoViewController> screen_;
};

}  // namespace

std::shared_ptr<ui::Button> KxAboutUtils::showAboutChildModeBubbleOnController(
    const std::shared_ptr<ui::ViewController>& controller, const ui::Rect& aboutButtonFrame) {
    // Without a view there is nothing to cover, so the caller must expect a null button.
    if (!controller || !controller->view()) return nullptr;
    ui::View& view = *controller->view();
    // A controller that is a bubble delegate answers itself; the character
    // screen answers through a small answerer that lives as long as the
    // blocking button.
    std::shared_ptr<KxChildModeBubbleDelegate> delegate = std::dynamic_pointer_cast<KxChildModeBubbleDelegate>(controller);
    std::shared_ptr<KxChildModeBubbleDelegate> answers;
    // A controller of neither kind leaves the delegate null: the bubble still appears, and a touch
    // outside it just removes the button.
    if (!delegate)
        if (auto screen = std::dynamic_pointer_cast<PurrvoViewController>(controller))
            delegate = answers = std::make_shared<BubbleScreenAnswers>(screen);

    auto button = std::make_shared<ui::Button>(view.frame());
    button->setBackgroundColor(ui::Color::clear());
    std::weak_ptr<KxChildModeBubbleDelegate> weakDelegate = delegate;
    // The button owns the closure below, so a strong reference to itself there would keep it alive
    // for good.
    std::weak_ptr<ui::Button> weakButton = button;
    // The captured `answers` is the one lasting strong reference to the adapter, since the bubble
    // and this closure hold the delegate weakly. Dropping it from the capture would leave the
    // character screen without answers. It is null when the controller answers itself.
    button->addTarget(ui::ControlEvent::TouchDown, [weakDelegate, weakButton, answers](ui::Control&) {
        if (auto d = weakDelegate.lock()) d->closeAboutBubble();
        // Locked after the delegate's call, because that call may already have let the button go.
        if (auto b = weakButton.lock()) b->removeFromSuperview();
    });
    view.addSubview(button);

    auto bubble = KxChildModeBubble::initWithDelegate(delegate);
    ui::Size size = bubble->frame().size;
    // Centres the bubble on the info button's height. With the button at y 100 and 40 high, a
    // bubble 60 high starts at 100 + (40 - 60) / 2 = 90. It may reach above or below the button,
    // and rounding down keeps whole coordinates.
    bubble->setFrame(ui::Rect(0, std::floor(aboutButtonFrame.y() + (aboutButtonFrame.height() - size.height) / 2),
                              std::floor(size.width), std::floor(size.height)));
    button->addSubview(bubble);
    button->bringSubviewToFront(bubble.get());
    return button;
}

void KxAboutUtils::showInfoInstructionAlertOnView(ui::View& view) {
    // The tap alert as the apps-grid screens show theirs.
    bool tablet = foundation::DeviceProfile::current().isTablet();
    ui::ImagePtr background =
        ui::Image::named(tablet ? "tapalertview_background_ipad.png" : "tapalertview_background.png");
    auto alert = std::make_shared<KxTapAlertView>(
        view.frame(), KxPromptTexts::localized("To switch Child Mode to OFF, press the button \u2139 in the app."),
        background, ui::Color::white(), ui::Point{0, 0});
    // Set before the alert joins the view, so the fade starts from invisible.
    alert->setAlpha(0);
    view.addSubview(alert);
    ui::View::animate(kAlertFadeInDuration, [&] { alert->setAlpha(1); });
}

namespace {

// Holds no state and forwards to the static operations, so code that knows only the interface can
// reach them.
class AboutUtilsScreenHooks : public PurrvoChildModeUi {
public:
    std::shared_ptr<ui::Button> showAboutChildModeBubble(const std::shared_ptr<ui::ViewController>& controller,
                                                         const ui::Rect& aboutButtonFrame) override {
        return KxAboutUtils::showAboutChildModeBubbleOnController(controller, aboutButtonFrame);
    }
    void showInfoInstructionAlert(ui::View& view) override { KxAboutUtils::showInfoInstructionAlertOnView(view); }
};

}  // namespace

std::shared_ptr<PurrvoChildModeUi> KxAboutUtils::screenHooks() { return std::make_shared<AboutUtilsScreenHooks>(); }

void KxAboutUtils::showAboutViewOnController(const std::shared_ptr<ui::ViewController>& controller,
                                             ui::ImagePtr background, std::optional<std::string> itemId) {
    KxAboutViewController::presentOnController(controller, std::move(background), std::move(itemId));
}

void KxAboutUtils::closeAboutViewController(ui::ViewController& controller, std::function<void()> completion) {
    // An empty completion is passed on as it is; the short overload in the header relies on that.
    KxAboutViewController::dismissFromController(controller, std::move(completion));
}
