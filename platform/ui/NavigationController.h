#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

namespace ui {

class NavigationController;

// Hears which screen a navigation controller shows: after each change of its
// top screen has finished (the slide included), and when the controller
// itself comes on screen with its top screen.
class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void navigationControllerDidShowViewController(NavigationController& nav, ViewController& vc,
                                                           bool animated) {}
};

// The bar's look: the default light bar, black, or black and translucent.
enum class BarStyle { Default = 0, Black = 1, BlackTranslucent = 2 };

// The 44-pt bar across the top of a navigation controller: the title of the
// screen on top, a back button (or the screen's left view) and its right view.
class NavigationBar : public View {
public:
    static constexpr double kHeight = 44;
    explicit NavigationBar(const Rect& frame = {});

    Label* titleLabel() const { return title_.get(); }
    BarStyle barStyle() const { return style_; }
    void setBarStyle(BarStyle style);
    Button* backButton() const { return back_.get(); }
    // Shows `item` on a bar of its own (one that no navigation controller
    // holds): its title and its left and right views.
    void setItem(const NavigationItem& item);
    void layoutSubviews() override;

private:
    friend class NavigationController;
    std::shared_ptr<Label> title_;
    std::shared_ptr<Button> back_;
    std::shared_ptr<View> left_, right_, titleView_;
    BarStyle style_ = BarStyle::Default;
};

// A stack of screens: the one on top fills the controller's view (below the
// bar when the bar shows). Pushing slides the new screen in from the right,
// popping slides it out, over kSlideDuration. When the new top screen hides
// the bar, the bar slides out with the old screen and hides at the end; when
// the bar is shown while a screen slides in, it slides in with that screen,
// which lands below it.
class NavigationController : public ViewController {
public:
    static constexpr double kSlideDuration = 0.35;

    explicit NavigationController(std::shared_ptr<ViewController> root = nullptr);
    ~NavigationController() override;

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> list, bool animated);
    void pushViewController(std::shared_ptr<ViewController> vc, bool animated);
    std::shared_ptr<ViewController> popViewController(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToRootViewController(bool animated);
    ViewController* topViewController() const { return stack_.empty() ? nullptr : stack_.back().get(); }
    // The screen presented from the top one, else the top one.
    ViewController* visibleViewController() const;

    void setDelegate(std::weak_ptr<NavigationControllerDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<NavigationControllerDelegate> delegate() const { return delegate_.lock(); }

    // Tells the delegate that the top screen is shown. Transitions and the
    // controller's own appearance do so themselves; a window showing the
    // controller as its root (which sends no appearance calls) does it here.
    void didShowTopViewController(bool animated) { didShow(topViewController(), animated); }

    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    NavigationBar* navigationBar();

    void loadView() override;
    // Refreshes the bar from the top screen's title and navigation item.
    void updateBar();

protected:
    void forwardWillAppear(bool animated) override;
    void forwardDidAppear(bool animated) override;
    void forwardWillDisappear(bool animated) override;
    void forwardDidDisappear(bool animated) override;

private:
    Rect contentFrame();
    void transition(std::shared_ptr<ViewController> from, std::shared_ptr<ViewController> to, bool animated,
                    bool forward, std::function<void()> done);
    bool onScreen();
    // Shows the bar while a screen slides in: the bar comes in beside it and
    // the screen lands below the bar when the slide ends.
    void showBarWithSlide(bool animated);

    // The slide of a transition while it runs.
    struct Slide {
        std::weak_ptr<View> incoming;
        double starts = 0;
        double ends = 0;
        bool barLeaves = false;
        // Called by every animation of the slide as it ends; the last one
        // finishes the transition.
        std::weak_ptr<std::function<void(bool)>> arrived;
        std::shared_ptr<int> pending;
        // Which transition the slide is: its end clears slide_ only while
        // slide_ is still its own.
        std::uint64_t serial = 0;
    };

    std::vector<std::shared_ptr<ViewController>> stack_;
    std::shared_ptr<NavigationBar> bar_;
    bool barHidden_ = false;
    std::optional<Slide> slide_;
    std::uint64_t transitions_ = 0;  // numbers the transitions, for Slide::serial
    std::weak_ptr<NavigationControllerDelegate> delegate_;
    void didShow(ViewController* vc, bool animated);
};

}  // namespace ui
