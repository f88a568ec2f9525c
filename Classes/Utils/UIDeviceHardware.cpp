/*
 * Answers for the iPad models to which the app gives codes of its own, and leaves every other
 * model text to the library.
 */
#include "Classes/Utils/UIDeviceHardware.h"

#include "KxMarketing/Utils/KxUIDeviceHardware.h"

std::string UIDeviceHardware::platform() { return KxUIDeviceHardware::platform(); }

int UIDeviceHardware::platformString() { return platformCode(platform()); }

int UIDeviceHardware::platformCode(const std::string& model) {
    if (model == "iPad1,1") return 10;
    if (model == "iPad4,1" || model == "iPad4,2") return 11;
    return KxUIDeviceHardware::platformCode(model);
}
