// The character screen's touch pipeline: one TouchS per finger; a finger that
// has not moved is a tap when it lifts or at the tap check 0.2 s after a
// touch-down, whichever comes first; a finger at least 0.1 s old and more
// than 5 points from its start is moving, and its moves are strokes.
#include <algorithm>

#include "Classes/character/PurrvoViewController.h"
#include "platform/foundation/Clock.h"

namespace {

// Both conditions must hold, so a quick flick younger than 0.1 s is not a move yet. The squared
// distance is cut to a whole number before the test: 5.05 points gives 25.5, cut to 25, and fails,
// while 5.1 points gives 26.01 and passes.
bool moveRuleHolds(const TouchS& ts, ui::Point now, double time) {
    // The subtraction is done in double and only the small difference is narrowed; narrowing the
    // clock values first would lose the fractions of a second.
    const float age = static_cast<float>(time - ts.startTime);
    const int distance = static_cast<int>(PurrvoViewController::pointDistanceSquared(now, ts.startPoint));
    return age >= 0.1f && distance >= 26;
}

}  // namespace

// No square root is taken, so a limit compared with this result has to be squared too.
float PurrvoViewController::pointDistanceSquared(ui::Point a, ui::Point b) {
    const double dx = a.x - b.x, dy = a.y - b.y;
    return static_cast<float>(dx * dx + dy * dy);
}

// The point is taken in the coordinates of the controller's view, so v's frame must be expressed
// in those as well. Points on the edges count as inside, and a null view contains nothing.
bool PurrvoViewController::isTouchInView(const ui::View* v, const ui::Touch& touch) const {
    if (!v) return false;
    const ui::Point p = touch.locationInView(const_cast<PurrvoViewController*>(this)->view());
    const ui::Rect f = v->frame();
    return p.x >= f.x() && p.x <= f.x() + f.width() && p.y >= f.y() && p.y <= f.y() + f.height();
}

// Touches are matched by address. Flagged records are passed over, and null also comes back for a
// finger whose record the tap check has already taken.
TouchSPtr PurrvoViewController::getTouchByUITouch(const ui::Touch* touch) const {
    for (const auto& ts : touchesArray_)
        if (ts->origTouch == touch && !ts->removeFlag) return ts;
    return nullptr;
}

void PurrvoViewController::doTouchesCleanup() {
    // Walking backwards keeps the indices still to be visited valid after an erase.
    for (auto i = touchesArray_.size(); i-- > 0;)
        if (touchesArray_[i]->removeFlag) touchesArray_.erase(touchesArray_.begin() + static_cast<std::ptrdiff_t>(i));
}

void PurrvoViewController::touchesBegan(const ui::TouchSet& touches, const ui::Event&) {
    closeAboutBubble();
    lastTouchStartTime_ = foundation::Clock::now();
    // Leftover records are dropped before the new ones are added, so the limit applies to what
    // earlier touches left behind.
    if (touchesArray_.size() > static_cast<std::size_t>(kMaxTouches)) touchesArray_.clear();
    for (const auto& touch : touches) {
        auto ts = std::make_shared<TouchS>();
        ts->startTime = lastTouchStartTime_;
        ts->startPoint = ts->lastPoint = touch->locationInView(view());
        ts->origTouch = touch.get();
        touchesArray_.push_back(ts);
    }
    // Each touch-down arms its own check, under a name of its own.
    performAfter("checkIfHitTouch#" + std::to_string(++tapChecksArmed_), kTapCheckDelay, [this] { checkIfHitTouch(); });
}

void PurrvoViewController::checkIfHitTouch() {
    const AnsweringTouch answering(*this);
    // Moving fingers lose their records here too, so their later moves and lifts find nothing and
    // are ignored.
    if (animationsPaused_) {
        touchesArray_.clear();
        return;
    }
    // The records leave the list before any is processed, so the later lift cannot make a second
    // tap and a handler may change the list. Age is not tested: with fingers down at 0 and 0.15 s,
    // the check at 0.2 s takes both.
    std::vector<TouchSPtr> taken;
    for (auto i = touchesArray_.size(); i-- > 0;) {
        if (!touchesArray_[i]->didMove) {
            taken.push_back(touchesArray_[i]);
            touchesArray_.erase(touchesArray_.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    for (const auto& ts : taken) {
        ts->endedAutomatically = true;
        processTouchWithPoint(ts->startPoint, ts);
    }
}

void PurrvoViewController::touchesMoved(const ui::TouchSet& touches, const ui::Event&) {
    const AnsweringTouch answering(*this);
    const double now = foundation::Clock::now();
    for (const auto& touch : touches) {
        if (touch->view() != myAnimatedView_.get()) continue;
        auto ts = getTouchByUITouch(touch.get());
        if (!ts) continue;
        const ui::Point p = touch->locationInView(view());
        // The rule is tested on every move against startPoint. A finger that comes back near its
        // start sends no strokes there, but didMove stays set and its lift is not a tap.
        if (moveRuleHolds(*ts, p, now)) {
            ts->didMove = true;
            // During a replay the finger is still marked as moved, but its strokes are withheld
            // and lastPoint stays where it was.
            const bool replaying = recAnimation_ && !recAnimation_->animationPaused();
            if (!replaying) {
                touchesInCharacterMoved(*touch, ts, p);
                // Updated after the handler, which can therefore still read the previous point
                // from the record.
                ts->lastPoint = p;
            }
        }
    }
    doTouchesCleanup();
}

void PurrvoViewController::touchesEnded(const ui::TouchSet& touches, const ui::Event&) {
    const AnsweringTouch answering(*this);
    for (const auto& touch : touches) {
        auto ts = getTouchByUITouch(touch.get());
        if (!ts) continue;
        ts->lifted = true;
        if (touch->view() == myAnimatedView_.get()) {
            if (ts->didMove)
                touchesInCharacterEndedAfterMoved(*touch, ts, touch->locationInView(view()));
            else
                processTouch(*touch, ts);
        }
        // Flagged instead of erased, so the record can still be looked up while its handlers run;
        // the erasing waits until the loop is over.
        ts->removeFlag = true;
    }
    doTouchesCleanup();
}

// A cancelled finger is dropped without a tap or an end of stroke.
void PurrvoViewController::touchesCancelled(const ui::TouchSet& touches, const ui::Event&) {
    for (const auto& touch : touches) {
        if (auto ts = getTouchByUITouch(touch.get())) {
            ts->lifted = true;
            ts->removeFlag = true;
        }
    }
    doTouchesCleanup();
}

void PurrvoViewController::processTouch(const ui::Touch& touch, const TouchSPtr& ts) {
    processTouchWithPoint(touch.locationInView(view()), ts);
}

void PurrvoViewController::processTouchWithPoint(ui::Point p, const TouchSPtr& ts) {
    processCharacterTouchWithPoint(p, ts);
    processTouchWithPoint(p);
}

void PurrvoViewController::processTouchWithPoint(ui::Point p) { processCharacterTouchWithPoint(p); }

// Calls for one finger alternate: the first plays, the second only moves startPoint to the current
// position, the third plays again. After the second call the move rule measures from the new
// point, so the finger has to travel the full distance once more.
void PurrvoViewController::playAnimtionWithTouchS(const SoundAnimationPtr& a, const TouchSPtr& ts,
                                                  ui::Point currentPos) {
    if (ts->resetStartPositionOnMove) {
        ts->startPoint = currentPos;
        ts->resetStartPositionOnMove = false;
    } else {
        playAnimation(a);
        ts->resetStartPositionOnMove = true;
    }
}
