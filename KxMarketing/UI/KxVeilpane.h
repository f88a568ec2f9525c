#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

// A view directly on the application's window, above the root screen,
// covering the window except for the status bar. It turns itself to the
// status bar's orientation (limited to its supported orientations), so that
// what it carries is shown upright, and lays itself out again on every
// status-bar orientation or frame change. Popups are presented on it with a
// slide-up over a background that darkens to black at alpha 0.8, and taken
// away with a slide-down or a fade, each over 0.4 s.
//
// It must be a direct subview of its window and not the window's first one;
// anything else throws std::logic_error when it enters the window. A
// process-wide registry lists the overlays that are in a window, in the
// order they entered. Create overlays with std::make_shared (or the
// initAndAdd... operations). Main thread only.
//
// Subviews may answer (ui::Responder::respondsTo) the optional operations
// "parentFrameTouchBegan" (the dark background was touched) and
// "parentFrameChanged" (the overlay was laid out again).
class KxVeilpane : public ui::View {
public:
    static constexpr double kAnimationDuration = 0.4;
    static constexpr double kDimmedAlpha = 0.8;
    static constexpr unsigned kAllOrientations = 30;

    // The newer-systems orientation switch (off at start): with it on, on
    // systems whose window coordinates follow the interface orientation, the
    // overlay turns only by the difference between its orientation and the
    // status bar's.
    static void enableiOS8Orientation(bool enable);
    static bool isEnablediOS8Orientation();

    // initWithFrame: non-opaque, clear, all four orientations, observing the
    // status bar.
    explicit KxVeilpane(const ui::Rect& frame = {});
    ~KxVeilpane() override;

    // A new overlay added to `window` (not placed anywhere when it is null).
    static std::shared_ptr<KxVeilpane> initAndAddToWindow(ui::Window* window);
    // The same with the application's key window: how callers create one.
    static std::shared_ptr<KxVeilpane> initAndAddToKeyWindow();

    // The mask of supported orientations (bit n for orientation n); setting
    // it lays the overlay out again at once when it is in a window.
    unsigned supportedInterfaceOrientations() const { return supportedInterfaceOrientations_; }
    void setSupportedInterfaceOrientations(unsigned mask);

    // Systems whose window coordinates follow the interface orientation.
    static bool isiOS8();
    // The room the status bar takes: 0 when the library says it takes none;
    // the width of its frame in a landscape orientation on older systems
    // (where the frame is in portrait window coordinates); else its height.
    static double getStatusBarHeight();
    // The overlay's frame in a window of these bounds: on newer systems the
    // bounds less a strip of `statusBarHeight` at the top; on older ones the
    // strip is left free on the side where the status bar is.
    static ui::Rect rectInWindowBounds(const ui::Rect& windowBounds, ui::InterfaceOrientation statusBarOrientation,
                                       double statusBarHeight);
    // The status bar's orientation when supported, else portrait, landscape
    // left, landscape right or upside down, the first one supported.
    ui::InterfaceOrientation desiredOrientation() const;
    // The layout step: the turn and the frame for the status bar now.
    void rotateAccordingToStatusBarOrientationAndSupportedOrientations();
    // Applies the transform and the frame where they differ from the current
    // ones, then sends "parentFrameChanged" to every subview answering it.
    // Under a quarter turn the bounds take the frame's size turned.
    void setIfNotEqualTransform(const ui::Transform& transform, const ui::Rect& frame);
    void statusBarFrameOrOrientationChanged(const foundation::Notification& notification);

    // Throws std::logic_error when in a window but not directly on it, or
    // as the window's first subview.
    void assertCorrectHirearchy() const;

    // --- presenting and removing ---
    // Adds a view that is already in a view hierarchy, keeping its place on
    // the screen; throws std::logic_error for a view without a superview.
    void addSubViewAndKeepSamePosition(const std::shared_ptr<ui::View>& view);
    void addSubviewAndFillBounds(const std::shared_ptr<ui::View>& view);
    void addSubviewAndFillBounds(const std::shared_ptr<ui::View>& view, std::function<void()> onDone);
    // The popup starts one overlay height below the centre and moves to the
    // centre (on whole points) over 0.4 s while the background darkens.
    void addSubviewAndCenterIt(const std::shared_ptr<ui::View>& view, std::function<void()> onDone);
    void fadeOutAndRemoveFromSuperview(std::function<void()> onDone);
    void slideDownSubviewsAndRemoveFromSuperview(std::function<void()> onDone);
    void bringToFront();
    bool isInFront() const;

    // --- the registry ---
    static const std::vector<std::shared_ptr<KxVeilpane>>& allActiveWindowViews();
    // Walks the registry in order and answers the last overlay the test said
    // YES to; the walk ends early only when the test sets `stop`.
    static std::shared_ptr<KxVeilpane> firstActiveWindowViewPassingTest(
        const std::function<bool(KxVeilpane& overlay, bool& stop)>& test);
    // The overlay that belongs to `controller`, or that holds its view.
    static std::shared_ptr<KxVeilpane> activeWindowViewForController(const ui::ViewController* controller);
    static std::shared_ptr<KxVeilpane> activeWindowViewContainingView(const ui::View* view);

    // --- accessors ---
    std::shared_ptr<ui::ViewController> controller() const { return controller_; }
    void setController(std::shared_ptr<ui::ViewController> controller) { controller_ = std::move(controller); }
    const std::function<void()>& onDidMoveToWindow() const { return onDidMoveToWindow_; }
    void setOnDidMoveToWindow(std::function<void()> fn) { onDidMoveToWindow_ = std::move(fn); }
    const std::function<void()>& onDidMoveOutOfWindow() const { return onDidMoveOutOfWindow_; }
    void setOnDidMoveOutOfWindow(std::function<void()> fn) { onDidMoveOutOfWindow_ = std::move(fn); }

    // --- view hooks ---
    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;
    void didMoveToWindow() override;

private:
    void setup();
    void dim();

    unsigned supportedInterfaceOrientations_ = kAllOrientations;
    std::shared_ptr<ui::ViewController> controller_;
    std::function<void()> onDidMoveToWindow_;
    std::function<void()> onDidMoveOutOfWindow_;
    bool registered_ = false;
    foundation::ObserverToken orientationObserver_;
    foundation::ObserverToken frameObserver_;
};

using KxVeilpanePtr = std::shared_ptr<KxVeilpane>;
