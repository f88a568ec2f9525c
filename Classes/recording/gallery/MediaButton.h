#pragma once

// The older gallery's small answer buttons (the promo question's YES and NO).

#include <memory>

#include "platform/ui/Button.h"

class MediaButton {
public:
    // A button at the point, sized to and skinned with "mediaOkButton.png"
    // ("mediaOkButtonIpad.png" on tablets), with a black title.
    static std::shared_ptr<ui::Button> customMediaButtonAtPosition(const ui::Point& point);
};
