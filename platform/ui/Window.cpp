/*
 * Turns device measurements and the status bar's orientation into screen geometry, and delivers
 * touches, wheel turns and keyboard focus to a window's views. The shared Application holds the
 * orientation and posts a notification when it changes; each Window observes that and turns its
 * root view to match. Windows enter themselves in the Application's list when built and leave it
 * when destroyed, since the list holds raw pointers. Two geometries run through the code: bounds
 * that stay portrait with a rotated root view, or bounds that follow the orientation with no
 * rotation. boundsFollowOrientation() chooses between them.
 */
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/foundation/Context.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

namespace ui {

double orientation::angle(InterfaceOrientation o) {
    switch (o) {
        case InterfaceOrientation::PortraitUpsideDown: return M_PI;
        case InterfaceOrientation::LandscapeRight: return M_PI / 2;
        case InterfaceOrientation::LandscapeLeft: return -M_PI / 2;
        default: return 0;
    }
}

// --- screen ---

Rect Screen::bounds() {
    const auto& d = foundation::DeviceProfile::current();
    // The profile's size is the portrait one, so a landscape interface swaps it: 320 x 568 becomes
    // 568 x 320.
    if (Application::boundsFollowOrientation() &&
        orientation::isLandscape(Application::shared().statusBarOrientation()))
        return {0, 0, d.screenHeight, d.screenWidth};
    return {0, 0, d.screenWidth, d.screenHeight};
}

double Screen::scale() { return foundation::DeviceProfile::current().scale; }

// --- application ---

Application& Application::shared() {
    // The constructor is private, so the object is made with new inside this member;
    // std::make_shared could not reach it.
    return *foundation::Context::current().findOrCreate<Application>(
        [] { return std::shared_ptr<Application>(new Application()); });
}

double Application::foundationVersionNumber() {
    // atoi reads just the leading integer, so "7.1.2" gives 7; text that does not start with a
    // number gives 0 and ends at 993.
    int major = std::atoi(foundation::DeviceProfile::current().systemVersion.c_str());
    if (major >= 8) return 1140.11;
    if (major == 7) return 1047.25;
    return 993.0;
}

bool Application::boundsFollowOrientation() { return std::floor(foundationVersionNumber()) > 1047.25; }

void Application::setStatusBarOrientation(InterfaceOrientation o, bool) {
    if (o == orientation_ || o == InterfaceOrientation::Unknown) return;
    auto& nc = foundation::NotificationCenter::defaultCenter();
    nc.post(kWillChangeStatusBarOrientation, this, {{"orientation", static_cast<int>(o)}});
    // Taken before orientation_ changes, because statusBarFrame() computes from it. A hidden bar
    // gives the zero rectangle both times, so no frame notifications follow.
    Rect before = statusBarFrame();
    orientation_ = o;
    nc.post(kDidChangeStatusBarOrientation, this, {{"orientation", static_cast<int>(o)}});
    Rect after = statusBarFrame();
    if (after != before) {
        nlohmann::json f = {after.x(), after.y(), after.width(), after.height()};
        nc.post(kWillChangeStatusBarFrame, this, {{"frame", f}});
        nc.post(kDidChangeStatusBarFrame, this, {{"frame", f}});
    }
}

void Application::setStatusBarHidden(bool hidden, bool) {
    if (hidden == statusBarHidden_) return;
    auto& nc = foundation::NotificationCenter::defaultCenter();
    // Set before the frame is computed, since statusBarFrame() reads the flag. Both notifications
    // therefore carry the new frame, which is all zeros when hiding.
    statusBarHidden_ = hidden;
    Rect f = statusBarFrame();
    nlohmann::json fj = {f.x(), f.y(), f.width(), f.height()};
    nc.post(kWillChangeStatusBarFrame, this, {{"frame", fj}});
    nc.post(kDidChangeStatusBarFrame, this, {{"frame", fj}});
}

Rect Application::statusBarFrame() const {
    if (statusBarHidden_) return {};
    const auto& d = foundation::DeviceProfile::current();
    double w = d.screenWidth, h = d.screenHeight, s = kStatusBarHeight;
    if (boundsFollowOrientation()) {
        double width = orientation::isLandscape(orientation_) ? h : w;
        return {0, 0, width, s};
    }
    // Here the window stays portrait and the strip moves to the edge where the interface has its
    // top. With a 320 x 568 screen, LandscapeRight gives x = 300, width 20, height 568.
    switch (orientation_) {
        case InterfaceOrientation::PortraitUpsideDown: return {0, h - s, w, s};
        case InterfaceOrientation::LandscapeLeft: return {0, 0, s, h};
        case InterfaceOrientation::LandscapeRight: return {w - s, 0, s, h};
        default: return {0, 0, w, s};
    }
}

// Does not raise the count itself: later calls wait only if beginTransition() has been called, and
// each such call needs its endTransition(), because the queue is drained nowhere else.
void Application::runTransition(std::function<void()> fn) {
    if (transitions_ > 0) queued_.push_back(std::move(fn));
    else fn();
}

void Application::endTransition() {
    if (transitions_ > 0) --transitions_;
    // The count is tested again after each queued function. One that begins a transition stops the
    // loop and leaves the rest for its own endTransition(); one that begins none lets the next run
    // at once.
    while (transitions_ == 0 && !queued_.empty()) {
        // Moved out and erased before the call, because fn may queue more work or end a
        // transition, and either changes queued_.
        auto fn = std::move(queued_.front());
        queued_.erase(queued_.begin());
        fn();
    }
}

void Application::addWindow(Window* w) { windows_.push_back(w); }

void Application::removeWindow(Window* w) {
    windows_.erase(std::remove(windows_.begin(), windows_.end(), w), windows_.end());
    // Clears the raw pointer to a window that is going away. No other window becomes key in its
    // place.
    if (keyWindow_ == w) keyWindow_ = nullptr;
}

void Application::setKeyWindow(Window* w) { keyWindow_ = w; }

// --- window ---

Window::Window(const Rect& frame) : View(frame) {
    setHidden(true);
    Application::shared().addWindow(this);
    orientationObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
        Application::kDidChangeStatusBarOrientation, nullptr,
        [this](const foundation::Notification&) { applyInterfaceOrientation(); });
}

Window::Window() : Window(Screen::bounds()) {}

Window::~Window() { Application::shared().removeWindow(this); }

void Window::makeKeyWindow() { Application::shared().setKeyWindow(this); }

bool Window::isKeyWindow() const { return Application::shared().keyWindow() == this; }

void Window::makeKeyAndVisible() {
    makeKeyWindow();
    setHidden(false);
}

void Window::setRootViewController(std::shared_ptr<ViewController> vc) {
    if (vc == root_) return;
    // isViewLoaded() is asked first because view() would load the old screen's view just to remove
    // it. A view that has since moved to another parent is left there.
    if (root_ && root_->isViewLoaded() && root_->view()->superview() == this) root_->view()->removeFromSuperview();
    root_ = std::move(vc);
    if (!root_) return;
    View* v = root_->view();
    // The view may still carry a rotation from earlier use. It is reset before the frame is set,
    // so the view fills the window upright even when applyInterfaceOrientation() returns early on
    // an unsupported orientation.
    v->setTransform(Transform::identity());
    v->setFrame(bounds());
    // Index 0 puts the root view beneath subviews the window already has.
    insertSubviewAt(v->ref(), 0);
    applyInterfaceOrientation();
}

void Window::applyInterfaceOrientation() {
    if (!root_ || !root_->isViewLoaded()) return;
    InterfaceOrientation o = Application::shared().statusBarOrientation();
    // With an unsupported orientation the root view keeps its present turn and size.
    if (!(root_->supportedInterfaceOrientations() & orientation::mask(o))) return;
    View* v = root_->view();
    if (v->superview() != this) return;
    Rect b = bounds();
    // A quarter turn exchanges width and height, so the bounds are swapped beforehand: in a 320 x
    // 568 window the view gets 568 x 320 bounds and, once rotated about the window's centre,
    // covers it exactly.
    bool swap = orientation::isLandscape(o) && !Application::boundsFollowOrientation();
    double angle = Application::boundsFollowOrientation() ? 0.0 : orientation::angle(o);
    v->setTransform(Transform::rotation(angle));
    v->setBounds(Rect(0, 0, swap ? b.height() : b.width(), swap ? b.width() : b.height()));
    v->setCenter(b.center());
}

bool Window::setFirstResponder(Responder* r) {
    if (firstResponder_ == r) return true;
    if (firstResponder_) {
        // A responder that refuses to resign keeps the focus, and the caller gets false with
        // nothing changed.
        if (!firstResponder_->canResignFirstResponder()) return false;
        Responder* old = firstResponder_;
        // Focus moving from one text input to another keeps the keyboard up.
        changingFirstResponder_ = true;
        old->resignFirstResponder();
        changingFirstResponder_ = false;
        // Covers a responder whose resignFirstResponder() did not clear the window's pointer.
        if (firstResponder_ == old) firstResponder_ = nullptr;
    }
    firstResponder_ = r;
    updateKeyboard();
    return true;
}

void Window::clearFirstResponder() {
    firstResponder_ = nullptr;
    // During a change of focus setFirstResponder() updates the keyboard itself at the end;
    // updating here too would post a hide and then a show.
    if (!changingFirstResponder_) updateKeyboard();
}

// Posts on a change of visibility only. A null responder fails both casts and so counts as no text
// input. keyboardVisible_ is set before posting, so observers already see the new state.
void Window::updateKeyboard() {
    bool text = dynamic_cast<TextField*>(firstResponder_) || dynamic_cast<TextView*>(firstResponder_);
    if (text == keyboardVisible_) return;
    keyboardVisible_ = text;
    Rect f = Keyboard::frameInWindow(bounds());
    nlohmann::json info = {{Keyboard::kBoundsUserInfoKey, {0, 0, f.width(), f.height()}},
                           {Keyboard::kFrameEndUserInfoKey, {f.minX(), f.minY(), f.width(), f.height()}},
                           {Keyboard::kAnimationDurationUserInfoKey, Keyboard::kAnimationDuration}};
    foundation::NotificationCenter::defaultCenter().post(
        text ? Keyboard::kWillShowNotification : Keyboard::kWillHideNotification, this, info);
}

Event Window::makeEvent() const {
    Event e;
    e.timestamp = foundation::RunLoop::main().now();
    for (const auto& [id, t] : touches_) e.allTouches.push_back(t);
    return e;
}

void Window::sendTouch(TouchPhase phase, Point p, int id) {
    double now = foundation::RunLoop::main().now();
    auto it = touches_.find(id);
    if (phase == TouchPhase::Began) {
        // A second Began for an id still down is ignored.
        if (it != touches_.end() || isHidden()) return;
        // Pending layout is done first so that the hit test sees current frames.
        layoutIfNeeded();
        View* hit = hitTest(p, nullptr);
        if (!hit) return;
        // An exclusive view that holds a touch blocks new ones anywhere in the window, and a view
        // without multiple touch refuses a second. The check after the loop is the converse: an
        // exclusive view takes a touch only when no other is down.
        for (const auto& [tid, t] : touches_) {
            if (t->view() && t->view()->isExclusiveTouch()) return;
            if (t->view() == hit && !hit->isMultipleTouchEnabled()) return;
        }
        if (hit->isExclusiveTouch() && !touches_.empty()) return;
        auto t = std::make_shared<Touch>();
        t->phase_ = TouchPhase::Began;
        t->timestamp_ = now;
        t->id_ = id;
        // The touch shares ownership of its view. A view not owned by a shared_ptr gets a
        // non-owning pointer instead, so it must outlive the touch.
        std::shared_ptr<View> owner = hit->weak_from_this().lock();
        t->view_ = owner ? owner : std::shared_ptr<View>(std::shared_ptr<View>(), hit);
        t->window_ = this;
        t->location_ = t->previous_ = p;
        double dx = p.x - lastTapPoint_.x, dy = p.y - lastTapPoint_.y;
        // A tap continues the series when it begins within 0.35 s of the last release and at most
        // 20 points away, compared squared: an offset of (12, 16) gives 144 + 256 = 400 and still
        // counts.
        t->tapCount_ = (now - lastTapTime_ <= 0.35 && dx * dx + dy * dy <= 400) ? lastTapCount_ + 1 : 1;
        touches_[id] = t;
        Event e = makeEvent();
        hit->touchesBegan({t}, e);
        return;
    }
    // Touches refused at Began were never stored, so their later phases end here.
    if (it == touches_.end()) return;
    TouchPtr t = it->second;
    t->timestamp_ = now;
    t->phase_ = phase;
    // touchCancel() passes an empty point, so a cancelled touch keeps its last real location.
    if (phase != TouchPhase::Cancelled) {
        t->previous_ = t->location_;
        t->location_ = p;
    }
    // Built before the touch is erased, so an ending or cancelled touch is still in allTouches.
    Event e = makeEvent();
    View* v = t->view();
    switch (phase) {
        case TouchPhase::Moved:
        case TouchPhase::Stationary:
            v->touchesMoved({t}, e);
            break;
        case TouchPhase::Ended:
            // Erased before the handler runs, so the id is free if the handler sends new touches;
            // t keeps the touch alive meanwhile.
            touches_.erase(id);
            lastTapTime_ = now;
            lastTapPoint_ = t->location_;
            lastTapCount_ = t->tapCount_;
            v->touchesEnded({t}, e);
            break;
        case TouchPhase::Cancelled:
            touches_.erase(id);
            v->touchesCancelled({t}, e);
            break;
        default: break;
    }
}

void Window::tap(Point p, int id) {
    touchDown(p, id);
    touchUp(p, id);
}

bool Window::sendWheel(Point p, double dx, double dy) {
    if (isHidden()) return false;
    layoutIfNeeded();
    View* hit = hitTest(p, nullptr);
    // The views may change under the wheel: each is held while it answers.
    auto hold = [](View* view) -> std::shared_ptr<View> {
        if (!view) return nullptr;
        auto owner = view->weak_from_this().lock();
        return owner ? owner : std::shared_ptr<View>(std::shared_ptr<View>(), view);
    };
    // The point is converted afresh for each view from window coordinates. The superview is read
    // after the view has answered, which is why the view must still be held.
    for (auto v = hold(hit); v; v = hold(v->superview()))
        if (v->scrollWheel(v->convertPointFromView(p, nullptr), dx, dy)) return true;
    return false;
}

void Window::cancelAllTouches() {
    // The ids are copied first because each cancel erases from touches_, which would invalidate
    // the iteration. An id that a handler has already ended is simply ignored.
    std::vector<int> ids;
    for (const auto& [id, t] : touches_) ids.push_back(id);
    for (int id : ids) touchCancel(id);
}

}  // namespace ui
