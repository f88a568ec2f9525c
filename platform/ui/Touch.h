#pragma once

#include <memory>
#include <vector>

#include "platform/ui/Geometry.h"

namespace ui {

class View;
class Window;

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

// One finger on the screen, from touch-down to lift. Locations are kept in
// the window's coordinates; timestamps are run-loop seconds.
class Touch {
public:
    TouchPhase phase() const { return phase_; }
    double timestamp() const { return timestamp_; }
    int tapCount() const { return tapCount_; }
    int identifier() const { return id_; }
    // The view the touch began in (the one that receives it), and its window.
    View* view() const { return view_.get(); }
    Window* window() const { return window_; }

    Point locationInWindow() const { return location_; }
    Point previousLocationInWindow() const { return previous_; }
    // In the coordinates of `v` (the window's when `v` is null).
    Point locationInView(const View* v) const;
    Point previousLocationInView(const View* v) const;

private:
    friend class Window;
    TouchPhase phase_ = TouchPhase::Began;
    double timestamp_ = 0;
    int tapCount_ = 1;
    int id_ = 0;
    std::shared_ptr<View> view_;
    Window* window_ = nullptr;
    Point location_;
    Point previous_;
};

using TouchPtr = std::shared_ptr<Touch>;
using TouchSet = std::vector<TouchPtr>;

// What one delivery carries: every touch on the screen at that moment.
struct Event {
    double timestamp = 0;
    TouchSet allTouches;
    TouchSet touchesForView(const View* v) const;
};

}  // namespace ui
