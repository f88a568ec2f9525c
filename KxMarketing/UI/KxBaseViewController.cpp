/*
 * Works out the room a full-screen screen has and which rotations it may take. The size starts
 * from the screen bounds and is corrected for the system's version and the status bar, while the
 * rotation mask depends on the stored base orientation and the device family. The status bar
 * switch lives in the current app context, so all screens of that context share it.
 */
#include "KxMarketing/UI/KxBaseViewController.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Context.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/ui/Window.h"

namespace {
// The switch of the app context.
struct StatusBarSwitch {
    bool zeroSize = false;
};
bool& statusBarZeroSize() { return foundation::Context::current().object<StatusBarSwitch>().zeroSize; }
}  // namespace

KxBaseViewController::KxBaseViewController() { KxBaseViewController::updateBaseOrientation(); }

// Flooring makes 1047.25 and even 1047.9 answer false; 1048 is the first value that passes.
bool KxBaseViewController::isiOS8Size() { return std::floor(ui::Application::foundationVersionNumber()) > 1047.25; }

void KxBaseViewController::setStatusBarZeroSizeOniOS7(bool on) { statusBarZeroSize() = on; }
bool KxBaseViewController::statusBarZeroSizeOniOS7() {
    // The background-refresh status the system answers from version 7 on.
    bool systemHasBackgroundRefresh = ui::Application::foundationVersionNumber() >= 1047.25;
    return statusBarZeroSize() && systemHasBackgroundRefresh;
}

ui::Size KxBaseViewController::sizeInOrientation(ui::InterfaceOrientation o) {
    ui::Rect screen = ui::Screen::bounds();
    double w = screen.width(), h = screen.height();
    // Older systems report portrait bounds whatever the orientation.
    if (ui::orientation::isLandscape(o) && !isiOS8Size()) std::swap(w, h);
    auto& app = ui::Application::shared();
    if (!app.isStatusBarHidden() && !statusBarZeroSizeOniOS7()) {
        ui::Rect bar = app.statusBarFrame();
        // The bar's frame may be given upright or sideways, so its smaller side is the thickness.
        // A 320 by 480 screen in landscape on an older system, with a 20 point bar, gives 480 by
        // 300.
        h -= std::min(bar.width(), bar.height());
    }
    return {w, h};
}

ui::Size KxBaseViewController::currentOrientationScreenSize() {
    return sizeInOrientation(ui::Application::shared().statusBarOrientation());
}

ui::Rect KxBaseViewController::currentOrientationScreenFrame() {
    return ui::Rect(ui::Point{0, 0}, currentOrientationScreenSize());
}

void KxBaseViewController::updateBaseOrientation() {
    isBaseOrientationLandscape_ = ui::orientation::isLandscape(ui::Application::shared().statusBarOrientation());
}

unsigned KxBaseViewController::supportedInterfaceOrientations() const {
    if (isBaseOrientationLandscape_) return ui::orientation::kLandscape;
    if (foundation::DeviceProfile::current().isTablet())
        return ui::orientation::kPortrait | ui::orientation::kPortraitUpsideDown;
    return ui::orientation::kPortrait;
}

bool KxBaseViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) const {
    // Tests the orientation's bit in the mask, so an override of supportedInterfaceOrientations()
    // is followed here too.
    return (supportedInterfaceOrientations() & ui::orientation::mask(o)) != 0;
}
