#pragma once

#include <string>

#include "KxMarketing/Analytics/KxAnalitics.h"

// The app's analytics object, installed as the shared one at launch.
class KxPurrvoAnalitics : public KxAnalitics {
public:
    // "UITouches" with {"touches": the touched zone or pressed button}.
    static void logUITouch(const std::string& touches);
};
