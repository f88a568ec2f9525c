/*
 * Translates the device profile's model text into a small number through an exact-match table
 * built on first use: "iPod4,1" gives 8, while a model not listed, including the "f" for an empty
 * one, gives 0.
 */
#include "KxMarketing/Utils/KxUIDeviceHardware.h"

#include <map>

#include "platform/foundation/DeviceProfile.h"

std::string KxUIDeviceHardware::platform() {
    std::string model = foundation::DeviceProfile::current().model;
    return model.empty() ? "f" : model;
}

int KxUIDeviceHardware::platformString() { return platformCode(platform()); }

int KxUIDeviceHardware::platformCode(const std::string& model) {
    static const std::map<std::string, int> codes{
        {"iPhone1,1", 1}, {"iPhone1,2", 2}, {"iPhone2,1", 3}, {"iPhone3,1", 4}, {"iPod1,1", 5},
        {"iPod2,1", 6},   {"iPod3,1", 7},   {"iPod4,1", 8},   {"i386", 9},
    };
    auto it = codes.find(model);
    return it == codes.end() ? 0 : it->second;
}
