/*
 * Takes the allowed orientations from the top screen and the preferred one from the device and
 * status bar.
 */
#include "KxMarketing/UI/KxUINavigationController.h"

#include "platform/foundation/DeviceProfile.h"

unsigned KxUINavigationController::supportedInterfaceOrientations() const {
    // With an empty stack the base class decides.
    if (auto* top = topViewController()) return top->supportedInterfaceOrientations();
    return ui::NavigationController::supportedInterfaceOrientations();
}

ui::InterfaceOrientation KxUINavigationController::preferredInterfaceOrientationForPresentation() const {
    ui::InterfaceOrientation o = ui::Application::shared().statusBarOrientation();
    // A tablet in landscape also falls through to portrait.
    if (foundation::DeviceProfile::current().isTablet() && ui::orientation::isPortrait(o)) return o;
    return ui::InterfaceOrientation::Portrait;
}
