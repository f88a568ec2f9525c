#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/AppLifecycle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/View.h"

namespace ui {

class ViewController;

// Interface orientations and their mask bits (1 << orientation).
enum class InterfaceOrientation { Unknown = 0, Portrait = 1, PortraitUpsideDown = 2, LandscapeRight = 3, LandscapeLeft = 4 };

namespace orientation {
constexpr unsigned kPortrait = 1u << 1;
constexpr unsigned kPortraitUpsideDown = 1u << 2;
constexpr unsigned kLandscapeRight = 1u << 3;
constexpr unsigned kLandscapeLeft = 1u << 4;
constexpr unsigned kLandscape = kLandscapeRight | kLandscapeLeft;
constexpr unsigned kAll = kPortrait | kPortraitUpsideDown | kLandscape;
constexpr unsigned kAllButUpsideDown = kPortrait | kLandscape;
inline unsigned mask(InterfaceOrientation o) { return 1u << static_cast<unsigned>(o); }
inline bool isLandscape(InterfaceOrientation o) {
    return o == InterfaceOrientation::LandscapeRight || o == InterfaceOrientation::LandscapeLeft;
}
inline bool isPortrait(InterfaceOrientation o) {
    return o == InterfaceOrientation::Portrait || o == InterfaceOrientation::PortraitUpsideDown;
}
// The turn of the interface for an orientation, in radians.
double angle(InterfaceOrientation o);
}  // namespace orientation

// The main screen, from the device profile.
class Screen {
public:
    // In points. Portrait, except on systems whose screen bounds follow the
    // interface orientation (Application::boundsFollowOrientation()), where a
    // landscape status bar gives landscape bounds.
    static Rect bounds();
    static double scale();
};

// The application's optional answers about orientations.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual std::optional<unsigned> supportedInterfaceOrientationsForWindow(Window* window) { return std::nullopt; }
    virtual std::optional<bool> shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) { return std::nullopt; }
};

// The process-wide application object: its windows and key window, its life
// cycle, the status bar, the delegate, and small system flags. One per app
// context.
class Application {
public:
    static Application& shared();

    // Posted (object: the application) when the status bar turns or changes
    // its frame; userInfo {"orientation": n} or {"frame": [x, y, w, h]}.
    static constexpr const char* kWillChangeStatusBarOrientation = "ui.statusBarOrientationWillChange";
    static constexpr const char* kDidChangeStatusBarOrientation = "ui.statusBarOrientationDidChange";
    static constexpr const char* kWillChangeStatusBarFrame = "ui.statusBarFrameWillChange";
    static constexpr const char* kDidChangeStatusBarFrame = "ui.statusBarFrameDidChange";
    static constexpr double kStatusBarHeight = 20;

    // The version number of the running system's foundation library:
    // 1140.11 for a system version 8 and later, 1047.25 for 7.x, 993 below.
    static double foundationVersionNumber();
    // Whether screen bounds and window coordinates follow the interface
    // orientation (version numbers above 1047.25).
    static bool boundsFollowOrientation();

    Window* keyWindow() const { return keyWindow_; }
    const std::vector<Window*>& windows() const { return windows_; }

    InterfaceOrientation statusBarOrientation() const { return orientation_; }
    void setStatusBarOrientation(InterfaceOrientation o, bool animated = false);
    bool isStatusBarHidden() const { return statusBarHidden_; }
    void setStatusBarHidden(bool hidden, bool animated = false);
    // The zero rectangle when hidden. Otherwise a 20-pt strip along the top of
    // the interface: in portrait window coordinates where bounds stay portrait
    // (portrait: top, upside down: bottom, landscape left: left edge,
    // landscape right: right edge), else along the top.
    Rect statusBarFrame() const;

    void setDelegate(std::weak_ptr<ApplicationDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_.lock(); }

    bool isNetworkActivityIndicatorVisible() const { return networkIndicator_; }
    void setNetworkActivityIndicatorVisible(bool v) { networkIndicator_ = v; }
    bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
    void setIdleTimerDisabled(bool v) { idleTimerDisabled_ = v; }
    long applicationIconBadgeNumber() const { return badge_; }
    void setApplicationIconBadgeNumber(long n) { badge_ = n; }

    // The application's life cycle: its state, and the steps the system's
    // events take, each posting the foundation::AppLifecycle notification
    // that announces it (observers need only that class's names).
    foundation::AppLifecycle::State applicationState() const { return lifecycle_.state(); }
    void becomeActive() { lifecycle_.becomeActive(); }
    void resignActive() { lifecycle_.resignActive(); }
    void enterBackground() { lifecycle_.enterBackground(); }
    void enterForeground() { lifecycle_.enterForeground(); }
    void terminate() { lifecycle_.terminate(); }

    // Screen-controller transitions run one at a time: `fn` runs now when
    // none is running, else when the running ones have ended.
    void runTransition(std::function<void()> fn);
    void beginTransition() { ++transitions_; }
    void endTransition();
    bool isTransitionRunning() const { return transitions_ > 0; }


private:
    friend class Window;
    Application() = default;
    void addWindow(Window* w);
    void removeWindow(Window* w);
    void setKeyWindow(Window* w);

    std::vector<Window*> windows_;
    Window* keyWindow_ = nullptr;
    InterfaceOrientation orientation_ = InterfaceOrientation::Portrait;
    bool statusBarHidden_ = false;
    std::weak_ptr<ApplicationDelegate> delegate_;
    bool networkIndicator_ = false;
    bool idleTimerDisabled_ = false;
    long badge_ = 0;
    int transitions_ = 0;
    std::vector<std::function<void()>> queued_;
    foundation::AppLifecycle lifecycle_;
};

// The window: the root of a view tree, with the root screen controller, the
// first responder and touch delivery. Created hidden.
class Window : public View {
public:
    explicit Window(const Rect& frame);
    Window();
    ~Window() override;

    Window* window() const override { return const_cast<Window*>(this); }

    // Becomes the key window and shows itself.
    virtual void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;

    ViewController* rootViewController() const { return root_.get(); }
    // The root controller's view becomes the window's first subview, sized to
    // the window, turned to the status bar's orientation when it supports it.
    void setRootViewController(std::shared_ptr<ViewController> vc);
    // Turns the root view to the status bar's orientation when the root
    // controller supports it (done on every orientation change).
    void applyInterfaceOrientation();

    Responder* firstResponder() const { return firstResponder_; }
    bool setFirstResponder(Responder* r);
    void clearFirstResponder();
    // Whether the on-screen keyboard shows (a text field or text view is the
    // first responder); see Keyboard.
    bool isKeyboardVisible() const { return keyboardVisible_; }

    // --- touch input, window coordinates ---
    // A touch goes to the view hit-tested where it begins and stays with it.
    void sendTouch(TouchPhase phase, Point p, int id = 0);
    void touchDown(Point p, int id = 0) { sendTouch(TouchPhase::Began, p, id); }
    void touchMove(Point p, int id = 0) { sendTouch(TouchPhase::Moved, p, id); }
    void touchUp(Point p, int id = 0) { sendTouch(TouchPhase::Ended, p, id); }
    void touchCancel(int id = 0) { sendTouch(TouchPhase::Cancelled, Point{}, id); }
    // Down and up at one point.
    void tap(Point p, int id = 0);
    void cancelAllTouches();
    size_t activeTouchCount() const { return touches_.size(); }
    // A turn of the mouse wheel over `p`: offered to the view hit-tested
    // there, then to its superviews, until one scrolls (View::scrollWheel).
    // Answers whether one did.
    bool sendWheel(Point p, double dx, double dy);

private:
    Event makeEvent() const;

    std::shared_ptr<ViewController> root_;
    Responder* firstResponder_ = nullptr;
    std::map<int, TouchPtr> touches_;
    double lastTapTime_ = -1e9;
    Point lastTapPoint_;
    int lastTapCount_ = 0;
    foundation::ObserverToken orientationObserver_;
    bool keyboardVisible_ = false;
    bool changingFirstResponder_ = false;
    void updateKeyboard();
};

using WindowPtr = std::shared_ptr<Window>;

}  // namespace ui
