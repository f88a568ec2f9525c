/*
 * Loads a screen's view on first use and runs modal presentation and dismissal on top of the
 * window. The public present and dismiss calls hand a closure to the application's
 * runTransition(), which leads to doPresent() or doDismiss() on the controller that holds the
 * modal link. That link has two ends: presented_ owns the screen above, while presenting_ is a
 * plain pointer back. Both workers send the "will" callbacks, rearrange the window's subviews,
 * animate if asked, and end in a finish closure that sends the "did" callbacks and closes the
 * transition.
 */
#include "platform/ui/ViewController.h"

#include "platform/foundation/DeviceProfile.h"
#include "platform/ui/NavigationController.h"

namespace ui {
namespace {

// Sizes and turns `v` like the window's root view (the whole window when
// there is none).
void placeFullScreen(View* v, Window* w) {
    ViewController* root = w->rootViewController();
    // isViewLoaded() is asked before view(), so that placing another screen never loads the root
    // view as a side effect.
    if (root && root->isViewLoaded() && root->view()->superview() == w && root->view() != v) {
        View* rv = root->view();
        // Bounds and centre are copied instead of the frame because a turned view's frame has its
        // sides swapped: a root turned by 90 degrees with bounds 480x320 has a 320x480 frame.
        v->setTransform(rv->transform());
        v->setBounds(Rect(0, 0, rv->bounds().width(), rv->bounds().height()));
        v->setCenter(rv->center());
        return;
    }
    v->setTransform(Transform::identity());
    v->setFrame(w->bounds());
}

ViewController* topAncestor(ViewController* vc) {
    while (vc->parentViewController()) vc = vc->parentViewController();
    return vc;
}

}  // namespace

ViewController::ViewController() = default;

ViewController::~ViewController() {
    // The view is shared and may outlive its controller, or belong to another one by now; only a
    // pointer that still names this controller is cleared.
    if (view_ && view_->controller_ == this) view_->controller_ = nullptr;
    if (presented_ && presented_->presenting_ == this) presented_->presenting_ = nullptr;
}

View* ViewController::view() {
    if (!view_) {
        // An override of loadView() must store its view with setView() and not call view() before
        // that, or it would recurse. If it stores none, a plain view of screen size is used.
        loadView();
        if (!view_) setView(std::make_shared<View>(Screen::bounds()));
        viewDidLoad();
    }
    return view_.get();
}

std::shared_ptr<View> ViewController::viewPtr() {
    view();
    return view_;
}

void ViewController::setView(std::shared_ptr<View> view) {
    if (view_ && view_->controller_ == this) view_->controller_ = nullptr;
    view_ = std::move(view);
    if (view_) view_->controller_ = this;
}

void ViewController::useFormSheetOnTabletsElseFlip() {
    if (foundation::DeviceProfile::current().isTablet())
        presentationStyle_ = ModalPresentationStyle::FormSheet;
    else
        transitionStyle_ = ModalTransitionStyle::FlipHorizontal;
}

bool ViewController::showsAsFormSheet() const {
    return presentationStyle_ == ModalPresentationStyle::FormSheet && foundation::DeviceProfile::current().isTablet();
}

void ViewController::loadView() { setView(std::make_shared<View>(Screen::bounds())); }

void ViewController::setTitle(const std::string& title) {
    title_ = title;
    if (auto* nav = navigationController()) nav->updateBar();
}

NavigationController* ViewController::navigationController() const {
    // The search starts at the parent, so a navigation controller does not find itself; the
    // nearest enclosing one wins.
    for (ViewController* p = parent_; p; p = p->parent_)
        if (auto* nav = dynamic_cast<NavigationController*>(p)) return nav;
    return nullptr;
}

unsigned ViewController::supportedInterfaceOrientations() const {
    return foundation::DeviceProfile::current().isTablet() ? orientation::kAll : orientation::kAllButUpsideDown;
}

InterfaceOrientation ViewController::preferredInterfaceOrientationForPresentation() const {
    InterfaceOrientation o = Application::shared().statusBarOrientation();
    unsigned m = supportedInterfaceOrientations();
    if (m & orientation::mask(o)) return o;
    // Takes the lowest supported value: with only bits 3 and 4 set, the answer is 3.
    for (int i = 1; i <= 4; ++i)
        if (m & (1u << i)) return static_cast<InterfaceOrientation>(i);
    return InterfaceOrientation::Portrait;
}

ViewController* ViewController::presentedViewController() const {
    // Modal links made by presentViewController() sit on the outermost container, so a child has
    // to climb its parents to see them.
    for (const ViewController* p = this; p; p = p->parent_)
        if (p->presented_) return p->presented_.get();
    return nullptr;
}

ViewController* ViewController::presentingViewController() const {
    for (const ViewController* p = this; p; p = p->parent_)
        if (p->presenting_) return p->presenting_;
    return nullptr;
}

Responder* ViewController::nextResponder() const { return view_ ? view_->superview() : nullptr; }

void ViewController::presentViewController(std::shared_ptr<ViewController> vc, bool animated,
                                           std::function<void()> completion) {
    // Keeps the controller alive until the closure has run; it must therefore be owned by a
    // shared_ptr.
    auto self = shared_from_this();
    Application::shared().runTransition([self, vc, animated, completion]() mutable {
        topAncestor(self.get())->doPresent(std::move(vc), animated, std::move(completion));
    });
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion) {
    auto self = shared_from_this();
    Application::shared().runTransition([self, animated, completion]() mutable {
        ViewController* target = self.get();
        // A child without a modal link of its own dismisses through its outermost container, which
        // carries the link.
        if (!target->presented_ && !target->presenting_) target = topAncestor(target);
        target->doDismiss(animated, std::move(completion));
    });
}

void ViewController::doPresent(std::shared_ptr<ViewController> vc, bool animated, std::function<void()> completion) {
    // One screen at a time can be presented from here, and a contained child cannot be presented.
    // A refused request returns without calling the completion.
    if (!vc || vc.get() == this || presented_ || vc->presenting_ || vc->parent_) return;
    View* mine = view();
    Window* w = mine->window();
    if (!w) return;
    auto self = shared_from_this();
    auto& app = Application::shared();
    app.beginTransition();
    // Both ends are linked before vc->view() may load the view, so viewDidLoad() can already ask
    // for the presenting controller.
    presented_ = vc;
    vc->presenting_ = this;
    vc->beingPresented_ = true;
    View* pv = vc->view();
    bool sheet = vc->showsAsFormSheet();
    placeFullScreen(pv, w);
    if (sheet) {
        Point c = pv->center();
        pv->setBounds(Rect(0, 0, kFormSheetSize.width, kFormSheetSize.height));
        pv->setCenter(c);
    }
    // A fading dismissal leaves the view at alpha 0, so a screen shown again needs this reset.
    pv->setAlpha(1.0);
    vc->forwardWillAppear(animated);
    forwardWillDisappear(animated);
    w->addSubview(pv->ref());

    auto finish = [self, vc, animated, completion, sheet]() {
        // The covered screen leaves the window while it is hidden; behind a
        // form sheet it stays on show.
        if (!sheet && self->presented_ == vc && self->view_ && self->view_->superview())
            self->view_->removeFromSuperview();
        vc->beingPresented_ = false;
        vc->forwardDidAppear(animated);
        self->forwardDidDisappear(animated);
        if (completion) completion();
        Application::shared().endTransition();
    };
    if (!animated) {
        finish();
        return;
    }
    if (vc->transitionStyle_ == ModalTransitionStyle::CoverVertical) {
        Point c = pv->center();
        double h = w->bounds().height();
        // The start position must jump, not animate: with a window height of 480 and a centre at y
        // 240, the view starts at 720 and then slides to 240.
        View::performWithoutAnimation([&] { pv->setCenter(Point{c.x, c.y + h}); });
        // The finished flag is ignored, so a stopped animation still reaches endTransition().
        View::animate(kTransitionDuration, [pv, c] { pv->setCenter(c); }, [finish](bool) { finish(); });
    } else {
        View::performWithoutAnimation([&] { pv->setAlpha(0.0); });
        View::animate(kTransitionDuration, [pv] { pv->setAlpha(1.0); }, [finish](bool) { finish(); });
    }
}

void ViewController::doDismiss(bool animated, std::function<void()> completion) {
    if (!presented_) {
        if (presenting_) {
            // With A presenting B and B presenting C, a dismissal on C is passed to B and removes
            // C; on A it removes both B and C.
            presenting_->doDismiss(animated, std::move(completion));
            return;
        }
        if (completion) completion();
        return;
    }
    std::vector<std::shared_ptr<ViewController>> chain;
    for (auto p = presented_; p; p = p->presented_) chain.push_back(p);
    auto top = chain.back();
    auto self = shared_from_this();
    auto& app = Application::shared();
    app.beginTransition();
    for (auto& c : chain) c->beingDismissed_ = true;
    View* topView = top->view();
    Window* w = topView->window();
    top->forwardWillDisappear(animated);
    forwardWillAppear(animated);
    View* mine = view();
    if (w && mine->superview() != w) {
        if (w->rootViewController() == this) {
            w->insertSubviewAt(mine->ref(), 0);
            w->applyInterfaceOrientation();
        } else {
            w->insertSubviewBelow(mine->ref(), chain.front()->view());
            placeFullScreen(mine, w);
        }
    }
    // Screens between this one and the top go at once, and only the top one is animated. In a
    // chain of three, indices 0 and 1 are removed here.
    for (size_t i = 0; i + 1 < chain.size(); ++i) chain[i]->view()->removeFromSuperview();

    auto finish = [self, chain, top, animated, completion]() {
        top->view()->removeFromSuperview();
        for (auto& c : chain) {
            c->beingDismissed_ = false;
            c->presenting_ = nullptr;
        }
        // Dropping these links releases ownership, but the captured chain keeps every controller
        // alive until the closure is gone.
        for (auto& c : chain) c->presented_.reset();
        auto keep = self->presented_;  // alive through the callbacks
        // Cleared before the callbacks, so that they find nothing presented here any more.
        self->presented_.reset();
        top->forwardDidDisappear(animated);
        self->forwardDidAppear(animated);
        if (completion) completion();
        Application::shared().endTransition();
    };
    // Without a window there is nothing to animate, so the links are undone immediately.
    if (!animated || !w) {
        finish();
        return;
    }
    if (top->transitionStyle_ == ModalTransitionStyle::CoverVertical) {
        Point c = topView->center();
        double h = w->bounds().height();
        View::animate(kTransitionDuration, [topView, c, h] { topView->setCenter(Point{c.x, c.y + h}); },
                      [finish](bool) { finish(); });
    } else {
        View::animate(kTransitionDuration, [topView] { topView->setAlpha(0.0); }, [finish](bool) { finish(); });
    }
}

}  // namespace ui
