#pragma once

#include <string>
#include <vector>

namespace foundation {

enum class DeviceFamily {
    Tablet,      // tablet resources ("Ipad", "_ipad")
    PhoneRetina, // high-resolution phone
    PhoneLow,    // low-resolution phone
};

// What the app knows of the device it runs on, chosen once at start.
struct DeviceProfile {
    DeviceFamily family = DeviceFamily::PhoneRetina;
    bool tallPhone = false;        // the 4-inch phone (568 points high)
    double screenWidth = 320;      // points, portrait
    double screenHeight = 480;     // points, portrait
    double scale = 2.0;
    std::string model = "iPhone4,1";        // machine model text ("hw.machine")
    std::string systemName = "iPhone OS";
    std::string systemVersion = "7.1";
    std::vector<std::string> preferredLanguages{"en"};
    bool multitaskingSupported = true;
    bool supportsDisplayLinks = true;
    std::string carrierName;       // empty: no cellular provider

    bool isTablet() const { return family == DeviceFamily::Tablet; }

    // Presets by name: "ipad", "ipad-retina", "iphone-retina", "iphone5",
    // "iphone-low". Unknown names give the high-resolution phone.
    static DeviceProfile preset(const std::string& name);
    // The names preset() knows, in that order.
    static const std::vector<std::string>& presetNames();

    static const DeviceProfile& current();
    static void select(const DeviceProfile& profile);
};

// Whether the device chosen at start is a tablet.
inline bool isTablet() { return DeviceProfile::current().isTablet(); }

}  // namespace foundation
