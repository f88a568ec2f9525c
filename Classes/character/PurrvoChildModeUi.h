#pragma once

// The child-mode views the character screen shows but does not own: the
// switch bubble next to the info button and the alert that tells how to
// leave child mode. The child-mode library installs an implementation in the
// app context; without one the screen shows neither. Main thread only.

#include <memory>

#include "platform/ui/Button.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

class PurrvoChildModeUi {
public:
    virtual ~PurrvoChildModeUi() = default;
    // Shows the bubble over the controller's view; answers the full-screen
    // button that holds it (none when nothing was shown).
    virtual std::shared_ptr<ui::Button> showAboutChildModeBubble(const std::shared_ptr<ui::ViewController>& controller,
                                                                 const ui::Rect& aboutButtonFrame) = 0;
    virtual void showInfoInstructionAlert(ui::View& view) = 0;
};
