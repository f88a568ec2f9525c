#pragma once

#include "platform/ui/NavigationController.h"

// The app's navigation controller: the screen on top decides the
// orientations.
class KxUINavigationController : public ui::NavigationController {
public:
    using ui::NavigationController::NavigationController;

    unsigned supportedInterfaceOrientations() const override;
    bool shouldAutorotate() const override { return true; }
    // On tablets the status bar's orientation when it is portrait or upside
    // down; portrait in every other case.
    ui::InterfaceOrientation preferredInterfaceOrientationForPresentation() const override;
};
