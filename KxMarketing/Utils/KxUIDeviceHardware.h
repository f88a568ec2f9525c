#pragma once

#include <string>

// The machine model of the device. Class operations only.
class KxUIDeviceHardware {
public:
    // The machine model text ("iPhone5,2", "iPad3,4"); "f" when the system
    // reports an empty one.
    static std::string platform();
    // A small device code of the model text by exact match (1-9), 0 for any other.
    static int platformString();
    static int platformCode(const std::string& model);
};
