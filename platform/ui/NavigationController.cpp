/*
 * Keeps a stack of view controllers and shows the top one's view under a navigation bar, sliding
 * from one screen to the next. Push, pop and the list setters change the stack and hand
 * transition() to the application's runTransition(). transition() sends the appearance messages,
 * places the new view and ends in one finish step, at once or after the slide. While a slide runs,
 * slide_ describes it, so that a bar shown meanwhile can join in. The controller must be owned by
 * a shared_ptr, since transitions hold a reference to it.
 */
#include "platform/ui/NavigationController.h"

#include <algorithm>

#include "platform/foundation/RunLoop.h"

namespace ui {

NavigationBar::NavigationBar(const Rect& frame) : View(frame) {
    setBackgroundColor(Color::rgb(0.97, 0.97, 0.97));
    title_ = std::make_shared<Label>();
    title_->setFont(Font::boldSystemFont(17));
    title_->setTextAlignment(TextAlignment::Center);
    addSubview(title_);
    back_ = std::make_shared<Button>();
    back_->setTitleColor(Color::rgb(0, 0.48, 1.0));
    back_->titleLabel()->setFont(Font::systemFont(17));
    back_->setContentHorizontalAlignment(ContentHorizontalAlignment::Left);
    addSubview(back_);
}

void NavigationBar::layoutSubviews() {
    Rect b = bounds();
    // A bar 320 wide gives 80 to each side and 160 to the title; one 200 wide gives the minimum of
    // 60 to each side and 80 to the title.
    double side = std::max(60.0, b.width() / 4);
    back_->setFrame(Rect(8, 0, side - 8, b.height()));
    if (left_) {
        Size s = left_->bounds().size;
        left_->setFrame(Rect(8, (b.height() - s.height) / 2, s.width, s.height));
    }
    if (right_) {
        Size s = right_->bounds().size;
        right_->setFrame(Rect(b.width() - 8 - s.width, (b.height() - s.height) / 2, s.width, s.height));
    }
    // Bars narrower than 120 would otherwise give the title a negative width.
    Rect middle(side, 0, std::max(0.0, b.width() - 2 * side), b.height());
    title_->setFrame(middle);
    if (titleView_) titleView_->setCenter(middle.center());
}

// The root goes onto the stack without a transition; loadView() puts its view in place later.
NavigationController::NavigationController(std::shared_ptr<ViewController> root) {
    if (root) {
        root->setParent(this);
        stack_.push_back(std::move(root));
    }
}

NavigationController::~NavigationController() {
    // Children hold a plain pointer to their parent and may outlive it. One that has since been
    // given another parent is left alone.
    for (auto& vc : stack_)
        if (vc->parentViewController() == this) vc->setParent(nullptr);
}

void NavigationController::loadView() {
    setView(std::make_shared<View>(Screen::bounds()));
    bar_ = std::make_shared<NavigationBar>(Rect(0, 0, view()->bounds().width(), NavigationBar::kHeight));
    // The bar belongs to this controller, so a strong reference in its button's handler would form
    // a cycle and keep both alive.
    std::weak_ptr<ViewController> weak = weak_from_this();
    bar_->backButton()->addTarget(ControlEvent::TouchUpInside, [weak](Control&) {
        if (auto self = std::dynamic_pointer_cast<NavigationController>(weak.lock())) self->popViewController(true);
    });
    bar_->setHidden(barHidden_);
    view()->addSubview(bar_);
    // Controllers stacked before the view existed had no transition, so the top one is placed
    // here, below the bar.
    if (auto* top = topViewController()) {
        View* tv = top->view();
        tv->setFrame(contentFrame());
        view()->insertSubviewBelow(tv->ref(), bar_.get());
    }
    updateBar();
}

NavigationBar* NavigationController::navigationBar() {
    // Called for its side effect: loading the view creates bar_.
    view();
    return bar_.get();
}

Rect NavigationController::contentFrame() {
    Rect b = view()->bounds();
    if (barHidden_) return b;
    return Rect(b.x(), b.y() + NavigationBar::kHeight, b.width(), std::max(0.0, b.height() - NavigationBar::kHeight));
}

// A screen presented by the top controller counts as the visible one.
ViewController* NavigationController::visibleViewController() const {
    ViewController* top = topViewController();
    if (top && top->presentedViewController()) return top->presentedViewController();
    return top;
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated) {
    // Must be worked out before barHidden_ changes, as it needs the old value. A bar that is
    // leaving with the old screen is already showing and takes the plain path.
    const bool showsDuringSlide = !hidden && barHidden_ && slide_ && !slide_->barLeaves;
    barHidden_ = hidden;
    // Before loading, only the flag is kept; loadView() applies it.
    if (!isViewLoaded()) return;
    if (showsDuringSlide) return showBarWithSlide(animated);
    bar_->setHidden(hidden);
    if (auto* top = topViewController()) top->view()->setFrame(contentFrame());
}

// Needs a slide in progress. It turns the rest of that slide into a new animation that brings the
// bar along with the incoming screen.
void NavigationController::showBarWithSlide(bool animated) {
    const Slide& slide = *slide_;
    auto arrived = slide.arrived.lock();
    auto incoming = slide.incoming.lock();
    const double now = foundation::RunLoop::main().now();
    const Rect frame = contentFrame();
    const Point barHome = bar_->center();
    // How far the incoming screen still has to go; the bar starts as far
    // from its place.
    const double offset = incoming ? incoming->presentationCenter().x - incoming->center().x : 0.0;
    bar_->setHidden(false);
    // Sets the starting positions without animating them. Half way through a push on a screen 320
    // wide the offset is 160, so the incoming screen restarts at 160 + 160 = 320, now with its
    // frame below the bar.
    View::performWithoutAnimation([&] {
        if (incoming) {
            incoming->setFrame(frame);
            incoming->setCenter(Point{frame.midX() + offset, frame.midY()});
        }
        // Without animation the bar stands at its place at once, while the screen still finishes
        // its slide.
        if (animated) bar_->setCenter(Point{barHome.x + offset, barHome.y});
    });
    if (!arrived) return;
    // The rest of the slide: the whole of it, as the slide itself moves,
    // when it has not started yet; else easing out from where it is.
    ++*slide.pending;
    const AnimationCurve curve = now > slide.starts ? AnimationCurve::EaseOut : AnimationCurve::EaseInOut;
    // Both animations report to the same callback. The count goes from 1 to 2, so the first to end
    // only lowers it and the second completes the transition.
    View::animate(std::max(0.0, slide.ends - now), 0, AnimationOptions{curve, false},
                  [&] {
                      if (incoming) incoming->setCenter(frame.center());
                      if (animated) bar_->setCenter(barHome);
                  },
                  [arrived](bool finished) { (*arrived)(finished); });
}

// Fills the bar straight from an item. Unlike updateBar(), it knows no stack, so the back button
// is hidden and an empty title stays empty.
void NavigationBar::setItem(const NavigationItem& item) {
    for (auto& v : {left_, right_, titleView_})
        if (v) v->removeFromSuperview();
    title_->setText(item.title);
    left_ = item.leftView;
    right_ = item.rightView;
    titleView_ = item.titleView;
    title_->setHidden(titleView_ != nullptr);
    for (auto& v : {left_, right_, titleView_})
        if (v) addSubview(v);
    back_->setHidden(true);
    setNeedsLayout();
}

void NavigationController::updateBar() {
    // There is no bar until the view has loaded.
    if (!bar_) return;
    ViewController* top = topViewController();
    NavigationBar& bar = *bar_;
    // The old item's views must leave the bar before the pointers to them are overwritten, or they
    // would stay in it.
    if (bar.left_) bar.left_->removeFromSuperview();
    if (bar.right_) bar.right_->removeFromSuperview();
    if (bar.titleView_) bar.titleView_->removeFromSuperview();
    bar.left_ = bar.right_ = bar.titleView_ = nullptr;
    if (!top) {
        bar.title_->setText("");
        bar.back_->setHidden(true);
        return;
    }
    const NavigationItem& item = top->navigationItem();
    // The item's title wins; the controller's own is the fallback.
    bar.title_->setText(item.title.empty() ? top->title() : item.title);
    bar.left_ = item.leftView;
    bar.right_ = item.rightView;
    bar.titleView_ = item.titleView;
    bar.title_->setHidden(bar.titleView_ != nullptr);
    for (auto& v : {bar.left_, bar.right_, bar.titleView_})
        if (v) bar.addSubview(v);
    // The back button needs a screen to go back to and gives way to the item's own left view,
    // which takes the same place.
    bool back = stack_.size() > 1 && !item.hidesBackButton && !item.leftView;
    bar.back_->setHidden(!back);
    if (back) {
        const std::string& prev = stack_[stack_.size() - 2]->title();
        bar.back_->setTitle(prev.empty() ? "Back" : prev);
    }
    // The new views get their positions only in layoutSubviews().
    bar.setNeedsLayout();
}

// The first test keeps view() from loading the view just to answer.
bool NavigationController::onScreen() { return isViewLoaded() && view()->window() != nullptr; }

// Either screen may be null. The stack must already be in its new state, because updateBar() and
// the bar setter read the top controller from it.
void NavigationController::transition(std::shared_ptr<ViewController> from, std::shared_ptr<ViewController> to,
                                      bool animated, bool forward, std::function<void()> done) {
    // With no view there is nothing to move and no message to send; loadView() will place whatever
    // is on top by then.
    if (!isViewLoaded()) {
        if (done) done();
        return;
    }
    bool visible = onScreen();
    // The top can stay the same while the stack below it changes, which may still alter the back
    // button.
    if (from == to) {
        updateBar();
        if (done) done();
        return;
    }
    if (to) to->view();  // loaded before it hears of appearing
    // Read before the messages below, in which the new screen may show or hide the bar.
    const bool barWasShown = !barHidden_;
    if (visible) {
        if (to) to->forwardWillAppear(animated);
        if (from) from->forwardWillDisappear(animated);
    }
    // Where the new top screen goes, once it has shown or hidden the bar
    // as it wants it.
    Rect frame = contentFrame();
    if (to) {
        View* tv = to->view();
        // Clears what an earlier use may have left on the view, before its frame is set.
        tv->setTransform(Transform::identity());
        tv->setAlpha(1.0);
        tv->setFrame(frame);
        view()->insertSubviewBelow(tv->ref(), bar_.get());
    }
    // A screen that was never loaded is not loaded just to be removed.
    View* fv = from && from->isViewLoaded() ? from->view() : nullptr;
    // When the new screen hides the bar, the old one still slides out below
    // the bar's place: the bar leaves with it, as it was, and hides once the
    // slide has ended (else that band would show nothing while it slides).
    const bool barLeaves = animated && visible && fv && fv->superview() == view() && barWasShown && barHidden_;
    // A leaving bar keeps the old screen's title and buttons; updateBar() then waits for the end
    // of the slide.
    if (barLeaves)
        bar_->setHidden(false);
    else
        updateBar();
    auto self = std::static_pointer_cast<NavigationController>(shared_from_this());
    // If transition 4 begins while 3 still slides, the finish of 3 finds serial 4 in slide_ and
    // leaves it there.
    const std::uint64_t serial = ++transitions_;
    auto finish = [self, from, to, animated, visible, done, serial]() {
        // A newer transition may have begun meanwhile: its slide stays.
        if (self->slide_ && self->slide_->serial == serial) self->slide_.reset();
        // The view is removed only if it is still in this controller's view and has not moved
        // elsewhere.
        if (from && from != to && from->isViewLoaded() && from->view()->superview() == self->view())
            from->view()->removeFromSuperview();
        // Uses the visibility from the start, so each "did" message pairs with a "will" message
        // sent earlier.
        if (visible) {
            if (to) to->forwardDidAppear(animated);
            if (from) from->forwardDidDisappear(animated);
            self->didShow(to.get(), animated);
        }
        if (done) done();
        Application::shared().endTransition();
    };
    // Balanced by endTransition() in finish, which every path from here on must reach. The early
    // returns above come before it.
    Application::shared().beginTransition();
    if (!animated || !visible) {
        finish();
        return;
    }
    double w = frame.width();
    View* tv = to ? to->view() : nullptr;
    // The old screen slides out at its own height (the bar may have come
    // or gone with the new one).
    const Point fromCenter = fv ? fv->center() : Point{};
    const Point barCenter = bar_->center();
    // On a view 320 wide the new screen starts centred at 480 for a push and -160 for a pop, and
    // slides to 160. The old one leaves the opposite way.
    View::performWithoutAnimation([&] {
        if (tv) tv->setCenter(Point{frame.midX() + (forward ? w : -w), frame.midY()});
    });
    // The transition finishes when the slide's last animation has ended (a
    // bar shown during the slide adds one).
    auto pending = std::make_shared<int>(1);
    // Runs at the end of each animation of the slide, but acts only when the count reaches zero.
    auto arrived = std::make_shared<std::function<void(bool)>>(
        [self, finish, fv, fromCenter, barLeaves, barCenter, pending](bool) {
            if (--*pending > 0) return;
            // Puts the old view's centre back, so that it is not left a screen's width aside for
            // its next use.
            if (fv) fv->setCenter(fromCenter);
            // The bar returns to its place and follows the current barHidden_, which may have
            // changed during the slide, before it takes the new screen's contents.
            if (barLeaves) {
                self->bar_->setCenter(barCenter);
                self->bar_->setHidden(self->barHidden_);
                self->updateBar();
            }
            finish();
        });
    const double now = foundation::RunLoop::main().now();
    // Only weak references to the view and the callback are stored. The callback holds this
    // controller through finish, so a strong one here would close a cycle.
    slide_ = Slide{tv ? std::weak_ptr<View>(tv->ref()) : std::weak_ptr<View>(), now, now + kSlideDuration, barLeaves,
                   arrived, pending, serial};
    View::animate(kSlideDuration, 0, AnimationOptions{AnimationCurve::EaseInOut, false},
                  [&] {
                      if (tv) tv->setCenter(frame.center());
                      if (fv) fv->setCenter(Point{fromCenter.x + (forward ? -w : w), fromCenter.y});
                      if (barLeaves) bar_->setCenter(Point{barCenter.x + (forward ? -w : w), barCenter.y});
                  },
                  [arrived](bool finished) { (*arrived)(finished); });
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> vc, bool animated) {
    // A controller that already has a parent is refused, so one on this stack cannot be pushed
    // again.
    if (!vc || vc->parentViewController()) return;
    auto self = std::static_pointer_cast<NavigationController>(shared_from_this());
    Application::shared().runTransition([self, vc, animated] {
        // The old top is read when the transition runs, not when the push was asked for, so
        // earlier changes to the stack count.
        auto from = self->stack_.empty() ? nullptr : self->stack_.back();
        vc->setParent(self.get());
        self->stack_.push_back(vc);
        self->transition(from, vc, animated, true, {});
    });
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated) {
    // The root cannot be popped; the result is then null.
    if (stack_.size() < 2) return nullptr;
    auto popped = stack_.back();
    // The stack changes at once, so the caller sees the new state on return; only the transition
    // goes through runTransition().
    stack_.pop_back();
    popped->setParent(nullptr);
    auto to = stack_.back();
    auto self = std::static_pointer_cast<NavigationController>(shared_from_this());
    Application::shared().runTransition([self, popped, to, animated] { self->transition(popped, to, animated, false, {}); });
    return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewController(bool animated) {
    std::vector<std::shared_ptr<ViewController>> popped;
    if (stack_.size() < 2) return popped;
    auto top = stack_.back();
    // From a stack A, B, C, D this returns B, C, D. Only D slides out, to show A; the views of B
    // and C are just removed.
    popped.assign(stack_.begin() + 1, stack_.end());
    stack_.resize(1);
    for (auto& p : popped) {
        p->setParent(nullptr);
        if (p != top && p->isViewLoaded() && p->view()->superview() == view()) p->view()->removeFromSuperview();
    }
    auto to = stack_.back();
    auto self = std::static_pointer_cast<NavigationController>(shared_from_this());
    Application::shared().runTransition([self, top, to, animated] { self->transition(top, to, animated, false, {}); });
    return popped;
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> list, bool animated) {
    auto from = stack_.empty() ? nullptr : stack_.back();
    for (auto& vc : stack_) {
        // All old parents are cleared before the new list is taken in, so a controller in both
        // lists ends up with this one as its parent.
        vc->setParent(nullptr);
        if (vc != from && vc->isViewLoaded() && isViewLoaded() && vc->view()->superview() == view())
            vc->view()->removeFromSuperview();
    }
    stack_.clear();
    for (auto& vc : list) {
        // Null entries are dropped.
        if (!vc) continue;
        vc->setParent(this);
        stack_.push_back(vc);
    }
    auto to = stack_.empty() ? nullptr : stack_.back();
    auto self = std::static_pointer_cast<NavigationController>(shared_from_this());
    // The slide runs forward even when the new list is shorter. If the top is unchanged,
    // transition() only refreshes the bar.
    Application::shared().runTransition([self, from, to, animated] { self->transition(from, to, animated, true, {}); });
}

// Passes on this controller's own appearance, its own hook first and then the top screen's.
// Screens lower in the stack hear nothing.
void NavigationController::forwardWillAppear(bool animated) {
    viewWillAppear(animated);
    if (auto* top = topViewController()) top->forwardWillAppear(animated);
}
void NavigationController::forwardDidAppear(bool animated) {
    viewDidAppear(animated);
    if (auto* top = topViewController()) top->forwardDidAppear(animated);
    // The delegate also hears of the top screen when the whole controller appears, not only after
    // a push or pop.
    didShow(topViewController(), animated);
}

void NavigationController::didShow(ViewController* vc, bool animated) {
    if (!vc) return;
    // The delegate is held weakly; once it is gone, no one is told.
    if (auto d = delegate_.lock()) d->navigationControllerDidShowViewController(*this, *vc, animated);
}

void NavigationBar::setBarStyle(BarStyle style) {
    if (style_ == style) return;
    style_ = style;
    // Every style but the default counts as black and gets a white title; BlackTranslucent alone
    // uses 0.6 in place of 1.0.
    const bool black = style != BarStyle::Default;
    setBackgroundColor(black ? Color::black(style == BarStyle::BlackTranslucent ? 0.6 : 1.0)
                             : Color::rgb(0.97, 0.97, 0.97));
    title_->setTextColor(black ? Color::white() : Color::black());
}
void NavigationController::forwardWillDisappear(bool animated) {
    viewWillDisappear(animated);
    if (auto* top = topViewController()) top->forwardWillDisappear(animated);
}
void NavigationController::forwardDidDisappear(bool animated) {
    viewDidDisappear(animated);
    if (auto* top = topViewController()) top->forwardDidDisappear(animated);
}

}  // namespace ui
