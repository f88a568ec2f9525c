#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace ui {

class NavigationController;

enum class ModalTransitionStyle { CoverVertical, CrossDissolve, FlipHorizontal };
// Full screen, or on tablets a 540 x 620 sheet centred over the presenting
// screen, which stays on show behind it (full screen elsewhere).
enum class ModalPresentationStyle { FullScreen, FormSheet };

// What a navigation bar shows while the screen is on top of its stack.
struct NavigationItem {
    std::string title;               // empty: the screen's title
    std::shared_ptr<View> titleView;
    std::shared_ptr<View> leftView;  // in place of the back button
    std::shared_ptr<View> rightView;
    bool hidesBackButton = false;
};

// A screen: a root view loaded on first use, appearance callbacks, modal
// presentation of other screens with completions, and orientation rules.
// Screens live in std::shared_ptr (presenting and pushing keep them alive
// through shared_from_this()); views live in std::shared_ptr too.
class ViewController : public Responder, public std::enable_shared_from_this<ViewController> {
public:
    // Length of the animated modal transitions, seconds.
    static constexpr double kTransitionDuration = 0.4;

    ViewController();
    ~ViewController() override;

    // Loads the view (loadView(), then viewDidLoad()) on first use.
    View* view();
    std::shared_ptr<View> viewPtr();
    bool isViewLoaded() const { return view_ != nullptr; }
    void setView(std::shared_ptr<View> view);

    // Makes the root view; by default a plain view of the screen's size.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated) {}
    virtual void viewWillDisappear(bool animated) {}
    virtual void viewDidDisappear(bool animated) {}

    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);
    NavigationItem& navigationItem() { return navigationItem_; }
    const NavigationItem& navigationItem() const { return navigationItem_; }

    // --- modal presentation ---
    // Presents `vc` over the whole window from this screen. The completion
    // runs once the presented screen is in place (after its viewDidAppear).
    // Nothing happens (and the completion is not run) when this screen
    // already presents one or is not in a window. A call made while another
    // transition runs waits for it.
    void presentViewController(std::shared_ptr<ViewController> vc, bool animated,
                               std::function<void()> completion = {});
    // Dismisses the screen this one presents (with any it presents in turn),
    // or this one when it was presented. The completion runs once it is gone
    // (after the revealed screen's viewDidAppear); at once when there is
    // nothing to dismiss.
    void dismissViewController(bool animated, std::function<void()> completion = {});
    // The screen presented over this one. A screen inside a container (a
    // navigation controller's stack) presents through its outermost
    // container, so the answer is the same from the screen and from each
    // container around it.
    ViewController* presentedViewController() const;
    // The screen that presented this one, or that presented the container
    // this one is inside.
    ViewController* presentingViewController() const;
    bool isBeingPresented() const { return beingPresented_; }
    bool isBeingDismissed() const { return beingDismissed_; }
    ModalTransitionStyle modalTransitionStyle() const { return transitionStyle_; }
    void setModalTransitionStyle(ModalTransitionStyle s) { transitionStyle_ = s; }
    ModalPresentationStyle modalPresentationStyle() const { return presentationStyle_; }
    void setModalPresentationStyle(ModalPresentationStyle s) { presentationStyle_ = s; }
    // A form sheet on tablets, a horizontal flip elsewhere: how the app's
    // mail and sign-in pages come up.
    void useFormSheetOnTabletsElseFlip();
    static constexpr Size kFormSheetSize{540, 620};
    // Whether this screen, presented now, shows as a form sheet.
    bool showsAsFormSheet() const;

    // --- containment ---
    ViewController* parentViewController() const { return parent_; }
    NavigationController* navigationController() const;

    // --- orientation ---
    // Default: all orientations on tablets, all but upside down on phones.
    virtual unsigned supportedInterfaceOrientations() const;
    virtual bool shouldAutorotate() const { return true; }
    // Default: portrait only.
    virtual bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) const {
        return o == InterfaceOrientation::Portrait;
    }
    // Default: the status bar's orientation when supported, else the first
    // supported one.
    virtual InterfaceOrientation preferredInterfaceOrientationForPresentation() const;
    InterfaceOrientation interfaceOrientation() const { return Application::shared().statusBarOrientation(); }

    Responder* nextResponder() const override;

protected:
    friend class NavigationController;
    // Containers forward appearance callbacks to their visible child.
    virtual void forwardWillAppear(bool animated) { viewWillAppear(animated); }
    virtual void forwardDidAppear(bool animated) { viewDidAppear(animated); }
    virtual void forwardWillDisappear(bool animated) { viewWillDisappear(animated); }
    virtual void forwardDidDisappear(bool animated) { viewDidDisappear(animated); }
    void setParent(ViewController* parent) { parent_ = parent; }

private:
    void doPresent(std::shared_ptr<ViewController> vc, bool animated, std::function<void()> completion);
    void doDismiss(bool animated, std::function<void()> completion);

    std::shared_ptr<View> view_;
    std::string title_;
    NavigationItem navigationItem_;
    std::shared_ptr<ViewController> presented_;
    ViewController* presenting_ = nullptr;
    ViewController* parent_ = nullptr;
    bool beingPresented_ = false;
    bool beingDismissed_ = false;
    ModalTransitionStyle transitionStyle_ = ModalTransitionStyle::CoverVertical;
    ModalPresentationStyle presentationStyle_ = ModalPresentationStyle::FullScreen;
};

using ViewControllerPtr = std::shared_ptr<ViewController>;

}  // namespace ui
