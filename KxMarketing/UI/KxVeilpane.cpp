/*
 * Keeps an overlay turned and sized to match the status bar, and animates popups on it. Entering a
 * window checks the overlay's position, registers it and lays it out; status bar notifications and
 * a new orientation mask lead to the same layout step. That step picks an orientation and a frame
 * and hands both to setIfNotEqualTransform. The registry and the orientation switch are shared by
 * the overlays of one app context. Both removal methods end by leaving the superview, and leaving
 * the window takes the overlay off the registry.
 */
#include "KxMarketing/UI/KxVeilpane.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "KxMarketing/UI/KxBaseViewController.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/TaskRunner.h"

namespace {

// Class-wide state, per app context. Main thread.
struct Overlays {
    bool enablediOS8Orientation = false;
    // The overlays in a window, in the order they entered.
    std::vector<std::shared_ptr<KxVeilpane>> list;
};

Overlays& overlays() { return foundation::Context::current().object<Overlays>(); }

std::vector<std::shared_ptr<KxVeilpane>>& registry() { return overlays().list; }

// Sends an optional operation to every subview that answers it.
void sendToSubviews(ui::View& view, std::string_view operation) {
    auto subs = view.subviews();  // an answer may change the list
    for (auto& s : subs)
        if (s->respondsTo(operation)) s->perform(operation);
}

}  // namespace

void KxVeilpane::enableiOS8Orientation(bool enable) { overlays().enablediOS8Orientation = enable; }

bool KxVeilpane::isEnablediOS8Orientation() { return overlays().enablediOS8Orientation; }

KxVeilpane::KxVeilpane(const ui::Rect& frame) : ui::View(frame) {
    setup();
    setOpaque(false);
    setBackgroundColor(ui::Color::clear());
}

KxVeilpane::~KxVeilpane() = default;  // the observer tokens unsubscribe

void KxVeilpane::setup() {
    supportedInterfaceOrientations_ = kAllOrientations;
    auto& nc = foundation::NotificationCenter::defaultCenter();
    // The handler holds a plain pointer to the overlay, so the tokens must not outlive it; as
    // members they go with it.
    auto handler = [this](const foundation::Notification& n) { statusBarFrameOrOrientationChanged(n); };
    orientationObserver_ = nc.addObserver(ui::Application::kDidChangeStatusBarOrientation, nullptr, handler);
    frameObserver_ = nc.addObserver(ui::Application::kDidChangeStatusBarFrame, nullptr, handler);
}

std::shared_ptr<KxVeilpane> KxVeilpane::initAndAddToWindow(ui::Window* window) {
    // An empty frame is enough, because entering the window sets the real one.
    auto overlay = std::make_shared<KxVeilpane>(ui::Rect{});
    if (window) window->addSubview(overlay);
    return overlay;
}

std::shared_ptr<KxVeilpane> KxVeilpane::initAndAddToKeyWindow() {
    return initAndAddToWindow(ui::Application::shared().keyWindow());
}

void KxVeilpane::setSupportedInterfaceOrientations(unsigned mask) {
    supportedInterfaceOrientations_ = mask;
    // Outside a window the mask is just stored, and didMoveToWindow applies it later.
    if (window()) rotateAccordingToStatusBarOrientationAndSupportedOrientations();
}

void KxVeilpane::statusBarFrameOrOrientationChanged(const foundation::Notification&) {
    if (window()) rotateAccordingToStatusBarOrientationAndSupportedOrientations();
}

// Because of the rounding down, 1047.9 becomes 1047 and fails, while 1048.2 becomes 1048 and
// passes.
bool KxVeilpane::isiOS8() { return std::floor(ui::Application::foundationVersionNumber()) > 1047.25; }

double KxVeilpane::getStatusBarHeight() {
    if (KxBaseViewController::statusBarZeroSizeOniOS7()) return 0;
    auto& app = ui::Application::shared();
    ui::Rect bar = app.statusBarFrame();
    if (ui::orientation::isLandscape(app.statusBarOrientation()) && !isiOS8()) return bar.width();
    return bar.height();
}

ui::Rect KxVeilpane::rectInWindowBounds(const ui::Rect& b, ui::InterfaceOrientation o, double h) {
    using O = ui::InterfaceOrientation;
    if (isiOS8()) return {b.x(), b.y() + h, b.width(), b.height() - h};
    // With bounds of 320 x 480 and a bar of 20, portrait gives (0, 20, 320, 460), upside down (0,
    // 0, 320, 460), landscape left (20, 0, 300, 480) and landscape right (0, 0, 300, 480).
    double x = b.x(), y = b.y(), w = b.width(), height = b.height();
    if (o == O::LandscapeLeft) x += h;
    if (o == O::Portrait) y += h;
    if (o == O::LandscapeRight || o == O::LandscapeLeft) w -= h;
    if (o == O::Portrait || o == O::PortraitUpsideDown) height -= h;
    return {x, y, w, height};
}

ui::InterfaceOrientation KxVeilpane::desiredOrientation() const {
    using O = ui::InterfaceOrientation;
    O o = ui::Application::shared().statusBarOrientation();
    unsigned m = supportedInterfaceOrientations_;
    if (m & (1u << static_cast<unsigned>(o))) return o;
    if (m & ui::orientation::kPortrait) return O::Portrait;
    if (m & ui::orientation::kLandscapeLeft) return O::LandscapeLeft;
    if (m & ui::orientation::kLandscapeRight) return O::LandscapeRight;
    // Also the answer for an empty mask.
    return O::PortraitUpsideDown;
}

void KxVeilpane::rotateAccordingToStatusBarOrientationAndSupportedOrientations() {
    ui::Window* w = window();
    if (!w) return;
    ui::InterfaceOrientation d = desiredOrientation();
    double h = getStatusBarHeight();
    // The frame follows the status bar's real orientation while the turn follows the desired one;
    // the two differ when the mask excludes the current orientation.
    ui::InterfaceOrientation o = ui::Application::shared().statusBarOrientation();
    double angle = ui::orientation::angle(d);
    // When both orientations agree the angle becomes 0 and the overlay is not turned at all.
    if (isiOS8() && overlays().enablediOS8Orientation) angle -= ui::orientation::angle(o);
    setIfNotEqualTransform(ui::Transform::rotation(angle), rectInWindowBounds(w->bounds(), o, h));
}

void KxVeilpane::setIfNotEqualTransform(const ui::Transform& t, const ui::Rect& f) {
    // The transform goes first, because the frame compared below depends on it.
    if (t != transform()) setTransform(t);
    if (f != frame()) {
        // The frame is what the turned bounds cover: a quarter turn swaps
        // the bounds' sides.
        bool quarterTurn = std::fabs(t.b) > 0.5;
        setCenter(f.center());
        setBounds(ui::Rect(bounds().x(), bounds().y(), quarterTurn ? f.height() : f.width(),
                           quarterTurn ? f.width() : f.height()));
    }
    // Sent after each layout pass, even when neither the transform nor the frame changed.
    sendToSubviews(*this, "parentFrameChanged");
}

void KxVeilpane::assertCorrectHirearchy() const {
    ui::Window* w = window();
    if (!w) return;
    if (superview() != w) throw std::logic_error("KxVeilpane should only be added directly on UIWindow");
    if (w->indexOfSubview(this) == 0)
        throw std::logic_error(
            "KxVeilpane is not meant to be first subview on window since UIWindow automatically rotates the first "
            "view for you.");
}

void KxVeilpane::didMoveToWindow() {
    ui::View::didMoveToWindow();
    // Empty when no shared_ptr owns the overlay; such an overlay is laid out but not registered.
    auto self = std::static_pointer_cast<KxVeilpane>(weak_from_this().lock());
    auto& list = registry();
    if (window()) {
        // Checked before anything else, so a misplaced overlay throws without being registered or
        // calling the callback.
        assertCorrectHirearchy();
        // The callback runs before registration and layout, so on first entry it finds neither the
        // registry entry nor the final frame.
        if (onDidMoveToWindow_) onDidMoveToWindow_();
        // Moving straight from one window to another must not add a second entry.
        if (self && !registered_) {
            list.push_back(self);
            registered_ = true;
        }
        rotateAccordingToStatusBarOrientationAndSupportedOrientations();
    } else {
        // Here the overlay is still in the registry while the callback runs.
        if (onDidMoveOutOfWindow_) onDidMoveOutOfWindow_();
        // Alive until the current pass of the main run loop ends, whoever
        // let go of it.
        if (self) foundation::TaskRunner::main().post([self] {});
        if (registered_) {
            list.erase(std::remove_if(list.begin(), list.end(), [this](const auto& o) { return o.get() == this; }),
                       list.end());
            registered_ = false;
        }
    }
}

void KxVeilpane::touchesBegan(const ui::TouchSet&, const ui::Event&) {
    // The dark background swallows the touch.
    sendToSubviews(*this, "parentFrameTouchBegan");
}

void KxVeilpane::addSubViewAndKeepSamePosition(const std::shared_ptr<ui::View>& view) {
    if (!view || !view->superview()) {
        char reason[256];
        std::snprintf(reason, sizeof reason,
                      "When calling %s we are expecting the view to be moved is already in a view hierarchy.",
                      "-[KxVeilpane addSubViewAndKeepSamePosition:]");
        throw std::logic_error(reason);
    }
    // Must be computed before addSubview, while the view is still in its old hierarchy; afterwards
    // its old place on the screen is lost.
    ui::Rect f = convertRectFromView(view->bounds(), view.get());
    view->setFrame(f);
    addSubview(view);
}

void KxVeilpane::addSubviewAndFillBounds(const std::shared_ptr<ui::View>& view) {
    // Placed at once, with no animation and no dimming, unlike the overload that takes onDone.
    view->setFrame(bounds());
    addSubview(view);
}

void KxVeilpane::dim() {
    setBackgroundColor(ui::Color::black(kDimmedAlpha));
    setOpaque(true);
}

void KxVeilpane::addSubviewAndFillBounds(const std::shared_ptr<ui::View>& view, std::function<void()> onDone) {
    ui::Rect b = bounds();
    // In an overlay 460 high the view starts at y 460, just below the visible part, and slides up
    // to 0.
    view->setFrame(b.offsetBy(0, b.height()));
    addSubview(view);
    ui::View::animate(
        kAnimationDuration,
        [&] {
            view->setFrame(b);
            dim();
        },
        [onDone = std::move(onDone)](bool) {
            if (onDone) onDone();
        });
}

void KxVeilpane::addSubviewAndCenterIt(const std::shared_ptr<ui::View>& view, std::function<void()> onDone) {
    ui::Rect b = bounds();
    // In an overlay of 320 x 460 the centre moves from (160, 690) to (160, 230).
    view->setCenter(ui::Point{b.midX(), b.midY() + b.height()});
    view->setFrame(view->frame().integral());
    addSubview(view);
    ui::View::animate(
        kAnimationDuration,
        [&] {
            view->setCenter(b.center());
            // Rounded again at the end position: a popup 101 wide centred at 160 would otherwise
            // start at 109.5.
            view->setFrame(view->frame().integral());
            dim();
        },
        [onDone = std::move(onDone)](bool) {
            if (onDone) onDone();
        });
}

void KxVeilpane::fadeOutAndRemoveFromSuperview(std::function<void()> onDone) {
    // The completion holds this reference, so the overlay outlives the animation even if the
    // caller lets go. It requires an overlay owned by a shared_ptr.
    auto self = std::static_pointer_cast<KxVeilpane>(shared_from_this());
    // Alpha is not restored afterwards, so an overlay that is to be shown again needs it set back.
    ui::View::animate(
        kAnimationDuration, [&] { setAlpha(0); },
        [self, onDone = std::move(onDone)](bool) {
            self->removeFromSuperview();
            if (onDone) onDone();
        });
}

void KxVeilpane::slideDownSubviewsAndRemoveFromSuperview(std::function<void()> onDone) {
    auto self = std::static_pointer_cast<KxVeilpane>(shared_from_this());
    // Gives the fade a dark start even when the popup was added without dimming.
    dim();
    double h = bounds().height();
    ui::View::animate(
        kAnimationDuration,
        [&] {
            for (auto& s : subviews()) s->setCenter(s->center() + ui::Point{0, h});
            setBackgroundColor(ui::Color::clear());
            setOpaque(false);
        },
        [self, onDone = std::move(onDone)](bool) {
            self->removeFromSuperview();
            if (onDone) onDone();
        });
}

void KxVeilpane::bringToFront() {
    if (auto* s = superview()) s->bringSubviewToFront(this);
}

bool KxVeilpane::isInFront() const {
    ui::View* s = superview();
    // The last subview is the one drawn on top.
    return s && !s->subviews().empty() && s->subviews().back().get() == this;
}

// This is the live list, which changes as overlays enter or leave; copy it before a loop that may
// cause either.
const std::vector<std::shared_ptr<KxVeilpane>>& KxVeilpane::allActiveWindowViews() { return registry(); }

std::shared_ptr<KxVeilpane> KxVeilpane::firstActiveWindowViewPassingTest(
    const std::function<bool(KxVeilpane&, bool&)>& test) {
    std::shared_ptr<KxVeilpane> found;
    auto list = registry();  // the test may add or remove overlays
    for (auto& o : list) {
        bool stop = false;
        // Later matches replace earlier ones: yes to the first and third of three overlays gives
        // the third. An overlay that sets `stop` can still be the answer, since its result is
        // stored first.
        if (test(*o, stop)) found = o;
        if (stop) break;
    }
    return found;
}

std::shared_ptr<KxVeilpane> KxVeilpane::activeWindowViewForController(const ui::ViewController* controller) {
    if (!controller) return nullptr;
    auto* c = const_cast<ui::ViewController*>(controller);
    for (auto& o : registry()) {
        // Both tests run on one overlay before the next, so an earlier overlay holding the view
        // wins over a later one that owns the controller.
        if (o->controller_.get() == controller) return o;
        // The loaded check comes first, so that a lookup does not make the controller load its
        // view.
        if (c->isViewLoaded() && c->view()->isDescendantOf(o.get())) return o;
    }
    return nullptr;
}

std::shared_ptr<KxVeilpane> KxVeilpane::activeWindowViewContainingView(const ui::View* view) {
    if (!view) return nullptr;
    for (auto& o : registry())
        if (view->isDescendantOf(o.get())) return o;
    return nullptr;
}
