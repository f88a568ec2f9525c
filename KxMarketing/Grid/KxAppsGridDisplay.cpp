#include "KxMarketing/Grid/KxAppsGridDisplay.h"

#include "platform/foundation/Context.h"
#include "platform/foundation/DeviceProfile.h"

KxAppsGridDisplay::Size KxAppsGridDisplay::screenSize() const {
    const auto& device = foundation::DeviceProfile::current();
    return {device.screenWidth, device.screenHeight};
}

std::shared_ptr<const KxAppsGridDisplay> KxAppsGridDisplay::shared() {
    // The context is asked on each call, so a display installed later replaces the headless one.
    if (auto installed = foundation::Context::current().find<KxAppsGridDisplay>()) return installed;
    static const auto headless = std::make_shared<const KxAppsGridDisplay>();  // answers only, no state
    return headless;
}
