#include "platform/ui/Keyboard.h"

#include "platform/foundation/DeviceProfile.h"

namespace ui {

Rect Keyboard::frameInWindow(const Rect& windowBounds) {
    double h = foundation::DeviceProfile::current().isTablet() ? 264 : 216;
    return Rect(windowBounds.minX(), windowBounds.maxY() - h, windowBounds.width(), h);
}

}  // namespace ui
