#pragma once

// One finger on the character screen, from touch-down until it is taken as
// a tap, lifts or is cancelled: where and when it started, where the last
// stroke step was, and whether it has moved. Main thread only.

#include <memory>

#include "platform/ui/Geometry.h"
#include "platform/ui/Touch.h"

struct TouchS {
    double startTime = 0;
    ui::Point startPoint;
    ui::Point lastPoint;
    bool removeFlag = false;
    // The system touch this record follows (not owned).
    const ui::Touch* origTouch = nullptr;
    bool didMove = false;
    bool resetStartPositionOnMove = false;
    // The record was taken as a tap by the delayed check, or its finger lifted.
    bool endedAutomatically = false;
    bool lifted = false;
};

using TouchSPtr = std::shared_ptr<TouchS>;
