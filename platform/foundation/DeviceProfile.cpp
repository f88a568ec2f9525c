/*
 * Builds device profiles from preset names and keeps the one the process runs with. A preset takes
 * effect only once select() copies it into the single stored profile, which current() returns by
 * reference. Until then the stored profile holds the struct's defaults.
 */
#include "platform/foundation/DeviceProfile.h"

#include <mutex>

namespace foundation {
namespace {
std::mutex gProfileMutex;
DeviceProfile gCurrentProfile;
}  // namespace

DeviceProfile DeviceProfile::preset(const std::string& name) {
    // Starts from the defaults and overrides only what differs, so "iphone-retina" needs no
    // branch: it gives the same result as an unknown name.
    DeviceProfile p;
    if (name == "ipad" || name == "ipad-retina") {
        p.family = DeviceFamily::Tablet;
        p.screenWidth = 768;
        p.screenHeight = 1024;
        p.scale = name == "ipad" ? 1.0 : 2.0;
        p.model = name == "ipad" ? "iPad2,1" : "iPad3,4";
    } else if (name == "iphone-low") {
        p.family = DeviceFamily::PhoneLow;
        p.scale = 1.0;
        p.model = "iPod3,1";
        p.systemVersion = "5.1";
    } else if (name == "iphone5") {
        p.tallPhone = true;
        p.screenHeight = 568;
        p.model = "iPhone5,2";
    }
    return p;
}

const std::vector<std::string>& DeviceProfile::presetNames() {
    static const std::vector<std::string> names{"ipad", "ipad-retina", "iphone-retina", "iphone5", "iphone-low"};
    return names;
}

const DeviceProfile& DeviceProfile::current() {
    std::lock_guard<std::mutex> lock(gProfileMutex);
    return gCurrentProfile;
}

void DeviceProfile::select(const DeviceProfile& profile) {
    std::lock_guard<std::mutex> lock(gProfileMutex);
    gCurrentProfile = profile;
}

}  // namespace foundation
