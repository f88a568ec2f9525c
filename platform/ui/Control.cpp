/*
 * Turns the first touch of a delivered set into highlight changes, tracking hooks and control
 * events, then runs the matching actions. A touch passes from touchesBegan through touchesMoved to
 * touchesEnded or touchesCancelled, which share tracking_ and inside_. The handlers update these
 * fields and the highlight before sending events, so actions see the new state.
 */
#include "platform/ui/Control.h"

#include <algorithm>

namespace ui {

Control::Control(const Rect& frame) : View(frame) { setOpaque(false); }

Control::ActionId Control::addTarget(unsigned events, Action action) {
    ActionId id = nextId_++;
    targets_.push_back({id, events, std::move(action)});
    return id;
}

void Control::removeTarget(ActionId id) {
    targets_.erase(std::remove_if(targets_.begin(), targets_.end(), [id](const Target& t) { return t.id == id; }),
                   targets_.end());
}

void Control::removeAllTargets() { targets_.clear(); }

void Control::sendActionsForControlEvents(unsigned events) {
    // An action may remove targets or free the control: work on a copy and
    // keep the control alive.
    auto keep = weak_from_this().lock();
    // A target removed during the pass still runs from the copy, and one added waits for the next
    // send. A target matching several of the bits runs once.
    auto targets = targets_;
    for (auto& t : targets)
        if ((t.events & events) && t.action) t.action(*this);
}

void Control::setEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    // Cleared directly rather than through setHighlighted, so stateDidChange runs once, with both
    // changes in place.
    if (!on) highlighted_ = false;
    stateDidChange();
    markChanged();
}

void Control::setSelected(bool on) {
    if (selected_ == on) return;
    selected_ = on;
    stateDidChange();
    markChanged();
}

void Control::setHighlighted(bool on) {
    if (highlighted_ == on) return;
    highlighted_ = on;
    stateDidChange();
    markChanged();
}

unsigned Control::state() const {
    unsigned s = ControlState::Normal;
    if (highlighted_) s |= ControlState::Highlighted;
    if (!enabled_) s |= ControlState::Disabled;
    if (selected_) s |= ControlState::Selected;
    return s;
}

bool Control::insideWithSlop(const Touch& t) const {
    Point p = t.locationInView(this);
    // With bounds 100 wide from x = 0, a touch at x = 160 is inside and one at x = 180 is outside.
    return bounds().insetBy(-kTouchSlop, -kTouchSlop).contains(p);
}

void Control::touchesBegan(const TouchSet& touches, const Event& event) {
    if (!enabled_ || touches.empty()) return;
    auto keep = weak_from_this().lock();
    const Touch& t = *touches.front();
    tracking_ = beginTracking(t, event);
    inside_ = true;
    setHighlighted(true);
    unsigned ev = ControlEvent::TouchDown;
    if (t.tapCount() > 1) ev |= ControlEvent::TouchDownRepeat;
    sendActionsForControlEvents(ev);
}

void Control::touchesMoved(const TouchSet& touches, const Event& event) {
    if (!enabled_ || touches.empty()) return;
    auto keep = weak_from_this().lock();
    const Touch& t = *touches.front();
    bool inside = insideWithSlop(t);
    // After a false answer the hook is not called again for this touch, yet drag events and
    // highlighting go on.
    if (tracking_) tracking_ = continueTracking(t, event);
    unsigned ev = inside ? ControlEvent::TouchDragInside : ControlEvent::TouchDragOutside;
    if (inside && !inside_) ev |= ControlEvent::TouchDragEnter;
    // Leaving sends TouchDragOutside | TouchDragExit, 8 | 32 = 40, in one call.
    if (!inside && inside_) ev |= ControlEvent::TouchDragExit;
    inside_ = inside;
    setHighlighted(inside);
    sendActionsForControlEvents(ev);
}

void Control::touchesEnded(const TouchSet& touches, const Event& event) {
    if (touches.empty()) return;
    auto keep = weak_from_this().lock();
    const Touch& t = *touches.front();
    // Read before endTracking and setHighlighted, which run overridable code that may disable the
    // control. A control already disabled still ends its tracking but sends no touch-up.
    bool wasEnabled = enabled_;
    bool inside = insideWithSlop(t);
    if (tracking_) endTracking(t, event);
    tracking_ = false;
    inside_ = false;
    setHighlighted(false);
    if (wasEnabled) sendActionsForControlEvents(inside ? ControlEvent::TouchUpInside : ControlEvent::TouchUpOutside);
}

void Control::touchesCancelled(const TouchSet&, const Event& event) {
    auto keep = weak_from_this().lock();
    if (tracking_) cancelTracking(event);
    tracking_ = false;
    inside_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(ControlEvent::TouchCancel);
}

}  // namespace ui
