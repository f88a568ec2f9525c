/*
 * Works out the keyboard's size from the device kind, the screen's sides and an orientation, and
 * lays it along a window's bottom edge.
 */
#include "platform/ui/Keyboard.h"

#include <algorithm>

#include "platform/foundation/DeviceProfile.h"

namespace ui {

Size Keyboard::size(InterfaceOrientation orientation) {
    const bool tablet = foundation::DeviceProfile::current().isTablet();
    const Rect screen = Screen::bounds();
    // Sorting the sides makes the result independent of which way round the screen reports them.
    const double shorter = std::min(screen.width(), screen.height());
    const double longer = std::max(screen.width(), screen.height());
    if (orientation::isLandscape(orientation)) return Size{longer, tablet ? 352.0 : 162.0};
    return Size{shorter, tablet ? 264.0 : 216.0};
}

Rect Keyboard::frameInWindow(const Rect& windowBounds) {
    const Size s = size(Application::shared().statusBarOrientation());
    // A phone window 480 high in portrait gets its top edge at 480 - 216 = 264.
    return Rect(windowBounds.minX(), windowBounds.maxY() - s.height, s.width, s.height);
}

}  // namespace ui
