#pragma once

// The info utilities of the character screen: the child-mode bubble next to
// the info button and the alert that tells how to leave child mode. Class
// operations only. Main thread only.

#include <memory>

#include "platform/ui/Button.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

class KxAboutUtils {
public:
    static constexpr double kAlertFadeInDuration = 0.5;

    // A transparent button over the controller's whole view, holding a
    // child-mode bubble (the controller its delegate when it is a
    // KxChildModeBubbleDelegate) at the info button's height on the left
    // edge. A touch-down on the button outside the bubble tells the
    // controller closeAboutBubble and removes the button. Answers the button
    // (none without a controller view).
    static std::shared_ptr<ui::Button> showAboutChildModeBubbleOnController(
        const std::shared_ptr<ui::ViewController>& controller, const ui::Rect& aboutButtonFrame);
    // "To switch Child Mode to OFF, press the button ℹ in the app." as a tap
    // alert over the view, fading in.
    static void showInfoInstructionAlertOnView(ui::View& view);
    // Lets the character screen show the bubble and the alert through these
    // operations (PurrvoChildModeUi in the app context).
    static void installScreenHooks();
};
