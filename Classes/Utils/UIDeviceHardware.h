#pragma once

#include <string>

// The app's view of the machine model. Class operations only.
class UIDeviceHardware {
public:
    // The machine model text; "f" when the system reports an empty one.
    static std::string platform();
    // The device code of the model text: the library's codes 1-9, plus 10
    // for "iPad1,1" and 11 for "iPad4,1" and "iPad4,2"; 0 for any other.
    static int platformString();
    static int platformCode(const std::string& model);
};
