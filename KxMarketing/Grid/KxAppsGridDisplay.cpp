#include "KxMarketing/Grid/KxAppsGridDisplay.h"

#include <mutex>

#include "platform/foundation/DeviceProfile.h"

namespace {

std::mutex gMutex;

std::shared_ptr<const KxAppsGridDisplay>& installed() {
    static auto* display = new std::shared_ptr<const KxAppsGridDisplay>();  // lives for the process
    return *display;
}

}  // namespace

KxAppsGridDisplay::Size KxAppsGridDisplay::screenSize() const {
    const auto& device = foundation::DeviceProfile::current();
    return {device.screenWidth, device.screenHeight};
}

std::shared_ptr<const KxAppsGridDisplay> KxAppsGridDisplay::shared() {
    static auto* headless = new std::shared_ptr<const KxAppsGridDisplay>(std::make_shared<const KxAppsGridDisplay>());
    std::lock_guard<std::mutex> lock(gMutex);
    return installed() ? installed() : *headless;
}

void KxAppsGridDisplay::setShared(std::shared_ptr<const KxAppsGridDisplay> display) {
    std::lock_guard<std::mutex> lock(gMutex);
    installed() = std::move(display);
}
