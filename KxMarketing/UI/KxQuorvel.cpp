#include "KxMarketing/UI/KxQuorvel.h"

#include "KxMarketing/UI/KxBaseViewController.h"
#include "KxMarketing/UI/KxVeilpane.h"
#include "platform/ui/Window.h"

std::string KxQuorvel::getLibVersion() { return "2.24.5"; }

// The flag itself is kept by the screen base, which reads it when it
// computes the usable screen size.
void KxQuorvel::setStatusBarZeroSizeOniOS7(bool on) { KxBaseViewController::setStatusBarZeroSizeOniOS7(on); }

bool KxQuorvel::statusBarZeroSizeOniOS7() {
    // The background-refresh status the system answers from version 7 on.
    bool systemHasBackgroundRefresh = ui::Application::foundationVersionNumber() >= 1047.25;
    return KxBaseViewController::statusBarZeroSizeOniOS7() && systemHasBackgroundRefresh;
}

void KxQuorvel::enableiOS8OrientationForKxWindows(bool enable) { KxVeilpane::enableiOS8Orientation(enable); }
