#pragma once

// Named places on the screen on show ("head", "record", an alert button's
// caption, ...), so that scripted touches can name what they touch instead
// of giving coordinates. The app context holds an implementation that
// answers for the app's main screen while it is on show; a presented screen
// that has such places implements it itself. The touch script runner asks at
// each scripted touch.

#include <optional>
#include <string>

#include "platform/ui/Geometry.h"

namespace ui {

class View;

class NamedTouchTargets {
public:
    virtual ~NamedTouchTargets() = default;

    // The window point (in points) to touch for `name`, if the screen on show
    // has such a target right now.
    virtual std::optional<Point> pointForTouchTarget(const std::string& name) const = 0;
    // The view that a touch at these places must reach to be taken (the
    // screen's own, so that one on a dialog's overlay over it waits): none
    // where whatever lies there takes it.
    virtual const View* touchTargetsView() const { return nullptr; }
};

}  // namespace ui
