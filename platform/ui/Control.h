/*
 * Defines the state and event bit masks and the base view that controls such as Button build on.
 * The touch handlers call the tracking hooks, update the flags behind state() and send event masks
 * to the stored targets. Subclasses override stateDidChange to react to the enabled, selected and
 * highlighted flags, whose setters call it only when the value differs.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/ui/View.h"

namespace ui {

namespace ControlState {
// The absence of flags, so it cannot be tested with &. state() starts from it and adds bits:
// highlighted and selected give 1 | 4 = 5.
constexpr unsigned Normal = 0;
constexpr unsigned Highlighted = 1u << 0;
constexpr unsigned Disabled = 1u << 1;
constexpr unsigned Selected = 1u << 2;
}  // namespace ControlState

namespace ControlEvent {
constexpr unsigned TouchDown = 1u << 0;
constexpr unsigned TouchDownRepeat = 1u << 1;
constexpr unsigned TouchDragInside = 1u << 2;
constexpr unsigned TouchDragOutside = 1u << 3;
constexpr unsigned TouchDragEnter = 1u << 4;
constexpr unsigned TouchDragExit = 1u << 5;
constexpr unsigned TouchUpInside = 1u << 6;
constexpr unsigned TouchUpOutside = 1u << 7;
constexpr unsigned TouchCancel = 1u << 8;
constexpr unsigned ValueChanged = 1u << 12;
constexpr unsigned EditingDidBegin = 1u << 16;
constexpr unsigned EditingChanged = 1u << 17;
constexpr unsigned EditingDidEnd = 1u << 18;
constexpr unsigned EditingDidEndOnExit = 1u << 19;
// Covers bits 0 to 11, so ValueChanged (bit 12) and the editing events need their own bits or
// AllEvents.
constexpr unsigned AllTouchEvents = 0x0fff;
constexpr unsigned AllEvents = 0xffffffffu;
}  // namespace ControlEvent

enum class ContentVerticalAlignment { Center, Top, Bottom, Fill };
enum class ContentHorizontalAlignment { Center, Left, Right, Fill };

// A view that turns touches into control events (touch-down, drag, touch-up
// inside or outside, value changed, editing) and runs the actions added for
// them. A touch lifted within 70 pt of the bounds counts as inside.
class Control : public View {
public:
    using Action = std::function<void(Control& sender)>;
    using ActionId = std::uint64_t;

    // Widens the bounds on all four sides for touchesMoved and touchesEnded; touchesBegan takes
    // the touch as inside without a test.
    static constexpr double kTouchSlop = 70;

    explicit Control(const Rect& frame = {});

    // Keep the returned id if the action must be removable on its own. Adding the same action
    // twice gives two ids and two calls per matching event.
    ActionId addTarget(unsigned events, Action action);
    void removeTarget(ActionId id);
    void removeAllTargets();
    // Runs the actions of these events, in the order they were added.
    void sendActionsForControlEvents(unsigned events);

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool on);
    bool isSelected() const { return selected_; }
    void setSelected(bool on);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool on);
    unsigned state() const;

    ContentVerticalAlignment contentVerticalAlignment() const { return vAlign_; }
    void setContentVerticalAlignment(ContentVerticalAlignment a) { vAlign_ = a; setNeedsLayout(); }
    ContentHorizontalAlignment contentHorizontalAlignment() const { return hAlign_; }
    void setContentHorizontalAlignment(ContentHorizontalAlignment a) { hAlign_ = a; setNeedsLayout(); }

    bool isTracking() const { return tracking_; }
    bool isTouchInside() const { return inside_; }

    // Tracking steps; answer false to stop tracking the touch.
    virtual bool beginTracking(const Touch& touch, const Event& event) { return true; }
    virtual bool continueTracking(const Touch& touch, const Event& event) { return true; }
    virtual void endTracking(const Touch& touch, const Event& event) {}
    virtual void cancelTracking(const Event& event) {}

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

protected:
    // Called after enabled, selected or highlighted changed.
    virtual void stateDidChange() {}

private:
    bool insideWithSlop(const Touch& t) const;

    struct Target {
        ActionId id;
        unsigned events;
        Action action;
    };
    std::vector<Target> targets_;
    // Only counts up, so the id of a removed target is not handed out again.
    ActionId nextId_ = 1;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    // Holds the latest answer of beginTracking or continueTracking; while it is false, the
    // continue, end and cancel hooks are skipped.
    bool tracking_ = false;
    // Result of the latest inside test, kept so the next move can tell crossing the edge from
    // staying on one side.
    bool inside_ = false;
    ContentVerticalAlignment vAlign_ = ContentVerticalAlignment::Center;
    ContentHorizontalAlignment hAlign_ = ContentHorizontalAlignment::Center;
};

}  // namespace ui
