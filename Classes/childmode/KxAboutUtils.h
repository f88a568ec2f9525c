#pragma once

// The info utilities of the character screen: the info screen opened over
// it and closed again, the child-mode bubble next to the info button and the
// alert that tells how to leave child mode. Class operations only. Main
// thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Classes/character/PurrvoChildModeUi.h"
#include "platform/ui/Button.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

class KxAboutUtils {
public:
    static constexpr double kAlertFadeInDuration = 0.5;

    // A transparent button over the controller's whole view, holding a
    // child-mode bubble at the info button's height on the left edge. The
    // bubble's delegate is the controller: a KxChildModeBubbleDelegate, or
    // the character screen (PurrvoViewController) with its closeAboutBubble,
    // pauseAnimations and resumeAnimations. A touch-down on the button outside the bubble tells the
    // controller closeAboutBubble and removes the button. Answers the button
    // (none without a controller view).
    static std::shared_ptr<ui::Button> showAboutChildModeBubbleOnController(
        const std::shared_ptr<ui::ViewController>& controller, const ui::Rect& aboutButtonFrame);
    // "To switch Child Mode to OFF, press the button ℹ in the app." as a tap
    // alert over the view, fading in.
    static void showInfoInstructionAlertOnView(ui::View& view);
    // The character screen's way to the bubble and the alert: these
    // operations, for the app context's PurrvoChildModeUi.
    static std::shared_ptr<PurrvoChildModeUi> screenHooks();

    // The info screen (KxAboutViewController) over the controller, which is
    // its delegate when it is a KxAboutViewControllerDelegate: the background
    // behind its panel on tablets, and an item to open at once (then shown
    // without animation).
    static void showAboutViewOnController(const std::shared_ptr<ui::ViewController>& controller,
                                          ui::ImagePtr background, std::optional<std::string> itemId);
    static void showAboutViewOnController(const std::shared_ptr<ui::ViewController>& controller,
                                          ui::ImagePtr background) {
        showAboutViewOnController(controller, std::move(background), std::nullopt);
    }
    static void showAboutViewOnController(const std::shared_ptr<ui::ViewController>& controller) {
        showAboutViewOnController(controller, nullptr, std::nullopt);
    }
    // Dismisses what the controller presents, animated.
    static void closeAboutViewController(ui::ViewController& controller, std::function<void()> completion);
    static void closeAboutViewController(ui::ViewController& controller) { closeAboutViewController(controller, {}); }
};
