#pragma once

// Optional hooks of the sharing main view, installed in the app context by
// the subsystems that own them: the year-of-birth age gate before a flow
// that shares to the internet, and the rate-this-app dialog after a
// finished share. Without them there is no gate and no dialog. Main thread.

#include <memory>

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

// The age gate. The main view shows the gate's view on top of itself and
// is told the answer through the callbacks it passes.
class KxSharingAgeGate {
public:
    struct Answers {
        std::function<void()> okButtonPressed;      // 14 or older: the press goes on
        std::function<void()> removeAgeScreenView;  // closed
        std::function<void()> shareToPhotos;        // under 14, chose Photos
    };
    virtual ~KxSharingAgeGate() = default;
    // Whether the grid switches the gate on (KxAgeScreeningView::showAgeScren).
    virtual bool showAgeScren() = 0;
    // The gate over the panel's frame and image, for the pressed button.
    virtual std::shared_ptr<ui::View> makeAgeScreen(const ui::Rect& panelFrame, ui::ImagePtr panelImage,
                                                    std::shared_ptr<ui::Button> pressed, Answers answers) = 0;
};

// The rate dialog (KxRateApp).
class KxSharingRateDialog {
public:
    virtual ~KxSharingRateDialog() = default;
    virtual bool hasUserRatedApplication() = 0;
    virtual void showUserApplicationRateDialog() = 0;
};
