#include "platform/ui/View.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "platform/foundation/Context.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace ui {

// --- responder ---

void Responder::touchesBegan(const TouchSet& t, const Event& e) {
    if (auto* n = nextResponder()) n->touchesBegan(t, e);
}
void Responder::touchesMoved(const TouchSet& t, const Event& e) {
    if (auto* n = nextResponder()) n->touchesMoved(t, e);
}
void Responder::touchesEnded(const TouchSet& t, const Event& e) {
    if (auto* n = nextResponder()) n->touchesEnded(t, e);
}
void Responder::touchesCancelled(const TouchSet& t, const Event& e) {
    if (auto* n = nextResponder()) n->touchesCancelled(t, e);
}

bool Responder::respondsTo(std::string_view operation) const { return operations_.find(operation) != operations_.end(); }

bool Responder::perform(std::string_view operation) {
    auto it = operations_.find(operation);
    if (it == operations_.end() || !it->second) return false;
    auto fn = it->second;  // the operation may replace itself
    fn();
    return true;
}

void Responder::setOperation(const std::string& operation, std::function<void()> fn) {
    if (fn) operations_[operation] = std::move(fn);
    else operations_.erase(operation);
}

// --- touches ---

Point Touch::locationInView(const View* v) const {
    if (!v) return location_;
    return v->convertPointFromView(location_, nullptr);
}

Point Touch::previousLocationInView(const View* v) const {
    if (!v) return previous_;
    return v->convertPointFromView(previous_, nullptr);
}

TouchSet Event::touchesForView(const View* v) const {
    TouchSet out;
    for (const auto& t : allTouches)
        if (t->view() == v) out.push_back(t);
    return out;
}

// --- animation machinery ---

struct AnimationGroup {
    double start = 0;
    double duration = 0;
    AnimationCurve curve = AnimationCurve::EaseInOut;
    bool allowInteraction = false;
    std::function<void(bool)> completion;
    int liveTracks = 0;
    bool cancelled = false;
    bool done = false;
    std::vector<std::weak_ptr<View>> views;

    double progress(double now) const {
        if (now < start) return 0.0;
        if (duration <= 0) return 1.0;
        return evaluateCurve(curve, std::clamp((now - start) / duration, 0.0, 1.0));
    }
};

struct View::Track {
    double from[6];
    double to[6];
    int n;
    std::shared_ptr<AnimationGroup> group;
};

struct View::AnimState {
    std::array<std::optional<Track>, PCount> tracks;
};

struct Animator {
    static std::vector<std::shared_ptr<AnimationGroup>>& stack() {
        static std::vector<std::shared_ptr<AnimationGroup>> s;
        return s;
    }
    static int& disabledDepth() {
        static int d = 0;
        return d;
    }
    // Per app context: a test that switches animations off leaves the next
    // test's world as it was.
    struct Switch {
        bool on = true;
    };
    static bool& enabled() { return foundation::Context::current().object<Switch>().on; }
    static int& running() {
        static int r = 0;
        return r;
    }
    static uint64_t& generation() {
        static uint64_t g = 1;
        return g;
    }
    static AnimationGroup* current() {
        if (!enabled() || disabledDepth() > 0 || stack().empty()) return nullptr;
        return stack().back().get();
    }
    static std::shared_ptr<AnimationGroup> currentShared() { return current() ? stack().back() : nullptr; }

    static void finish(const std::shared_ptr<AnimationGroup>& g, bool finished) {
        if (g->done) return;
        g->done = true;
        --running();
        for (auto& w : g->views) {
            if (auto v = w.lock()) {
                if (!v->anim_) continue;
                for (auto& t : v->anim_->tracks)
                    if (t && t->group == g) t.reset();
            }
        }
        generation()++;
        auto completion = std::move(g->completion);
        g->completion = nullptr;
        if (completion) completion(finished && !g->cancelled);
    }

    static void scheduleEnd(const std::shared_ptr<AnimationGroup>& g, double after, bool finished) {
        auto& loop = foundation::RunLoop::main();
        loop.cancelPrevious(g.get(), "end");
        loop.performAfter(g.get(), "end", after, [g, finished] { finish(g, finished); });
    }

    // A track leaves its group before the group's end.
    static void dropTrack(std::optional<View::Track>& t) {
        if (!t) return;
        auto g = t->group;
        t.reset();
        if (g->done) return;
        g->cancelled = true;
        if (--g->liveTracks == 0) scheduleEnd(g, 0, false);
    }
};

namespace {

double bezier(double t, double p1, double p2) {
    double u = 1 - t;
    return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
}

double bezierSlope(double t, double p1, double p2) {
    double u = 1 - t;
    return 3 * u * u * p1 + 6 * u * t * (p2 - p1) + 3 * t * t * (1 - p2);
}

double solveBezier(double x, double x1, double y1, double x2, double y2) {
    // Newton steps, then bisection where the slope is flat.
    double t = x;
    for (int i = 0; i < 8; ++i) {
        double err = bezier(t, x1, x2) - x;
        if (std::fabs(err) < 1e-9) return bezier(t, y1, y2);
        double d = bezierSlope(t, x1, x2);
        if (std::fabs(d) < 1e-7) break;
        t -= err / d;
    }
    double lo = 0, hi = 1;
    t = x;
    for (int i = 0; i < 60; ++i) {
        double v = bezier(t, x1, x2);
        if (std::fabs(v - x) < 1e-12) break;
        if (v < x) lo = t;
        else hi = t;
        t = (lo + hi) / 2;
    }
    return bezier(t, y1, y2);
}

void decompose(const Transform& t, double* o) {
    double sx = std::hypot(t.a, t.b);
    double angle = sx > 0 ? std::atan2(t.b, t.a) : 0.0;
    double m = 0, sy = 0;
    if (sx > 0) {
        m = (t.a * t.c + t.b * t.d) / sx;
        sy = (t.a * t.d - t.b * t.c) / sx;
    } else {
        m = t.c;
        sy = t.d;
    }
    o[0] = t.tx; o[1] = t.ty; o[2] = sx; o[3] = sy; o[4] = m; o[5] = angle;
}

Transform recompose(const double* o) {
    double co = std::cos(o[5]), si = std::sin(o[5]);
    double sx = o[2], sy = o[3], m = o[4];
    return {sx * co, sx * si, m * co - sy * si, m * si + sy * co, o[0], o[1]};
}

Transform snapped(Transform t) {
    // Rotations by quarter turns come back with exact zeros and ones.
    for (double* v : {&t.a, &t.b, &t.c, &t.d})
        if (std::fabs(*v) < 1e-12) *v = 0;
    return t;
}

}  // namespace

double evaluateCurve(AnimationCurve curve, double p) {
    p = std::clamp(p, 0.0, 1.0);
    if (p == 0.0 || p == 1.0) return p;
    switch (curve) {
        case AnimationCurve::Linear: return p;
        case AnimationCurve::EaseIn: return solveBezier(p, 0.42, 0, 1, 1);
        case AnimationCurve::EaseOut: return solveBezier(p, 0, 0, 0.58, 1);
        case AnimationCurve::EaseInOut: return solveBezier(p, 0.42, 0, 0.58, 1);
    }
    return p;
}

void View::animate(double duration, const std::function<void()>& animations, std::function<void(bool)> completion) {
    animate(duration, 0, AnimationOptions{}, animations, std::move(completion));
}

void View::animate(double duration, double delay, AnimationOptions options, const std::function<void()>& animations,
                   std::function<void(bool)> completion) {
    auto g = std::make_shared<AnimationGroup>();
    g->start = foundation::RunLoop::main().now() + std::max(0.0, delay);
    g->duration = std::max(0.0, duration);
    g->curve = options.curve;
    g->allowInteraction = options.allowUserInteraction;
    g->completion = std::move(completion);
    ++Animator::running();
    Animator::stack().push_back(g);
    struct Pop {
        ~Pop() { Animator::stack().pop_back(); }
    } pop;
    if (animations) animations();
    if (g->liveTracks == 0 || !Animator::enabled())
        Animator::scheduleEnd(g, 0, true);
    else
        Animator::scheduleEnd(g, std::max(0.0, delay) + g->duration, true);
}

void View::performWithoutAnimation(const std::function<void()>& changes) {
    ++Animator::disabledDepth();
    struct Restore {
        ~Restore() { --Animator::disabledDepth(); }
    } restore;
    if (changes) changes();
}

void View::setAnimationsEnabled(bool enabled) { Animator::enabled() = enabled; }
bool View::areAnimationsEnabled() { return Animator::enabled(); }
uint64_t View::displayGeneration() { return Animator::generation(); }
bool View::anyAnimationRunning() { return Animator::running() > 0; }
void View::markChanged() { Animator::generation()++; }

// --- view ---

View::View(const Rect& frame) {
    center_ = frame.center();
    bounds_ = Rect(0, 0, frame.width(), frame.height());
}

View::~View() {
    if (anim_) {
        for (auto& t : anim_->tracks) Animator::dropTrack(t);
    }
    for (auto& s : subviews_) s->superview_ = nullptr;
}

void View::values(Prop prop, double* o) const {
    switch (prop) {
        case PCenter: o[0] = center_.x; o[1] = center_.y; break;
        case PBounds: o[0] = bounds_.x(); o[1] = bounds_.y(); o[2] = bounds_.width(); o[3] = bounds_.height(); break;
        case PTransform: decompose(transform_, o); break;
        case PAlpha: o[0] = alpha_; break;
        case PBackground:
            o[0] = background_.r * background_.a; o[1] = background_.g * background_.a;
            o[2] = background_.b * background_.a; o[3] = background_.a;
            break;
        default: break;
    }
}

bool View::presentation(Prop prop, double* out) const {
    if (anim_ && anim_->tracks[prop] && !anim_->tracks[prop]->group->done) {
        const Track& t = *anim_->tracks[prop];
        double p = t.group->progress(foundation::RunLoop::main().now());
        for (int i = 0; i < t.n; ++i) out[i] = t.from[i] + (t.to[i] - t.from[i]) * p;
        return true;
    }
    values(prop, out);
    return false;
}

void View::changed(Prop prop, const double* from, const double* to, int n) {
    markChanged();
    AnimationGroup* g = Animator::current();
    if (!g) {
        if (anim_) Animator::dropTrack(anim_->tracks[prop]);
        return;
    }
    if (std::equal(from, from + n, to)) return;
    if (!anim_) anim_ = std::make_unique<AnimState>();
    Animator::dropTrack(anim_->tracks[prop]);
    Track t;
    std::copy(from, from + n, t.from);
    std::copy(to, to + n, t.to);
    t.n = n;
    if (prop == PTransform) {
        // Turn the short way round.
        double d = t.to[5] - t.from[5];
        if (d > M_PI) t.to[5] -= 2 * M_PI;
        if (d < -M_PI) t.to[5] += 2 * M_PI;
    }
    t.group = Animator::currentShared();
    g->liveTracks++;
    g->views.push_back(weak_from_this());
    anim_->tracks[prop] = std::move(t);
}

Rect View::frame() const {
    Rect local(-bounds_.width() / 2, -bounds_.height() / 2, bounds_.width(), bounds_.height());
    return transform_.apply(local).offsetBy(center_.x, center_.y);
}

void View::setFrame(const Rect& f) {
    Rect r = f.standardized();
    setCenter(r.center());
    setBounds(Rect(bounds_.x(), bounds_.y(), r.width(), r.height()));
}

void View::setBounds(const Rect& b) {
    double from[4], to[4];
    presentation(PBounds, from);
    bool sized = b.size != bounds_.size;
    if (b == bounds_ && !(anim_ && anim_->tracks[PBounds])) return;
    bounds_ = b;
    values(PBounds, to);
    changed(PBounds, from, to, 4);
    if (sized) {
        setNeedsLayout();
        if (superview_) superview_->setNeedsLayout();
    }
}

void View::setCenter(Point c) {
    if (c == center_ && !(anim_ && anim_->tracks[PCenter])) return;
    double from[2], to[2];
    presentation(PCenter, from);
    center_ = c;
    values(PCenter, to);
    changed(PCenter, from, to, 2);
}

void View::setTransform(const Transform& t) {
    if (t == transform_ && !(anim_ && anim_->tracks[PTransform])) return;
    double from[6], to[6];
    presentation(PTransform, from);
    transform_ = t;
    values(PTransform, to);
    changed(PTransform, from, to, 6);
}

void View::setAlpha(double a) {
    a = std::clamp(a, 0.0, 1.0);
    if (a == alpha_ && !(anim_ && anim_->tracks[PAlpha])) return;
    double from[1], to[1];
    presentation(PAlpha, from);
    alpha_ = a;
    values(PAlpha, to);
    changed(PAlpha, from, to, 1);
}

void View::setBackgroundColor(Color c) {
    if (c == background_ && !(anim_ && anim_->tracks[PBackground])) return;
    double from[4], to[4];
    presentation(PBackground, from);
    background_ = c;
    values(PBackground, to);
    changed(PBackground, from, to, 4);
}

void View::setHidden(bool hidden) {
    if (hidden_ == hidden) return;
    hidden_ = hidden;
    if (hidden && window()) {
        // A hidden first responder gives the role up.
        if (auto* fr = window()->firstResponder())
            if (auto* v = dynamic_cast<View*>(fr); v && (v == this || v->isDescendantOf(this))) v->resignFirstResponder();
    }
    markChanged();
}

void View::setClipsToBounds(bool clips) {
    clips_ = clips;
    markChanged();
}

void View::setCornerRadius(double radius) {
    cornerRadius_ = std::isfinite(radius) ? std::max(0.0, radius) : 0.0;
    markChanged();
}

void View::setContentMode(ContentMode mode) {
    contentMode_ = mode;
    markChanged();
}

void View::setNeedsDisplay() { markChanged(); }

Point View::presentationCenter() const {
    double v[2];
    presentation(PCenter, v);
    return {v[0], v[1]};
}

Rect View::presentationBounds() const {
    double v[4];
    presentation(PBounds, v);
    return {v[0], v[1], v[2], v[3]};
}

Transform View::presentationTransform() const {
    double v[6];
    if (!presentation(PTransform, v)) return transform_;
    return snapped(recompose(v));
}

double View::presentationAlpha() const {
    double v[1];
    presentation(PAlpha, v);
    return v[0];
}

Color View::presentationBackgroundColor() const {
    double v[4];
    if (!presentation(PBackground, v)) return background_;
    if (v[3] <= 0) return Color::clear();
    return {v[0] / v[3], v[1] / v[3], v[2] / v[3], v[3]};
}

Rect View::presentationFrame() const {
    Rect b = presentationBounds();
    Point c = presentationCenter();
    Rect local(-b.width() / 2, -b.height() / 2, b.width(), b.height());
    return presentationTransform().apply(local).offsetBy(c.x, c.y);
}

bool View::isAnimating() const {
    if (!anim_) return false;
    for (const auto& t : anim_->tracks)
        if (t && !t->group->done) return true;
    return false;
}

void View::removeAllAnimations() {
    if (!anim_) return;
    for (auto& t : anim_->tracks) Animator::dropTrack(t);
    markChanged();
}

// --- hierarchy ---

Window* View::window() const {
    const View* v = this;
    while (v->superview_) v = v->superview_;
    return dynamic_cast<Window*>(const_cast<View*>(v));
}

namespace {

void notifyWillMoveToWindow(View* v, Window* w) {
    v->willMoveToWindow(w);
    auto subs = v->subviews();
    for (auto& s : subs) notifyWillMoveToWindow(s.get(), w);
}

void notifyDidMoveToWindow(View* v) {
    v->didMoveToWindow();
    auto subs = v->subviews();
    for (auto& s : subs) notifyDidMoveToWindow(s.get());
}

void resignIfInside(View* subtree, Window* oldWindow) {
    if (!oldWindow) return;
    if (auto* v = dynamic_cast<View*>(oldWindow->firstResponder()))
        if (v == subtree || v->isDescendantOf(subtree)) {
            v->resignFirstResponder();
            if (oldWindow->firstResponder() == v) oldWindow->clearFirstResponder();
        }
}

}  // namespace

void View::insertSubviewAt(const std::shared_ptr<View>& view, size_t index) {
    if (!view || view.get() == this || isDescendantOf(view.get())) return;
    std::shared_ptr<View> keep = view;
    if (view->superview_ == this) {
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        subviews_.erase(it);
        subviews_.insert(subviews_.begin() + static_cast<long>(std::min(index, subviews_.size())), view);
        markChanged();
        return;
    }
    Window* oldW = view->window();
    Window* newW = window();
    view->willMoveToSuperview(this);
    if (oldW != newW) {
        resignIfInside(view.get(), oldW);
        notifyWillMoveToWindow(view.get(), newW);
    }
    if (View* old = view->superview_) {
        old->willRemoveSubview(view.get());
        old->subviews_.erase(std::find(old->subviews_.begin(), old->subviews_.end(), view));
    }
    subviews_.insert(subviews_.begin() + static_cast<long>(std::min(index, subviews_.size())), view);
    view->superview_ = this;
    view->setNeedsLayout();
    didAddSubview(view.get());
    view->didMoveToSuperview();
    if (oldW != newW) notifyDidMoveToWindow(view.get());
    markChanged();
}

void View::addSubview(const std::shared_ptr<View>& view) { insertSubviewAt(view, subviews_.size()); }

void View::insertSubviewAbove(const std::shared_ptr<View>& view, const View* sibling) {
    int i = indexOfSubview(sibling);
    if (view && view->superview_ == this && i > indexOfSubview(view.get())) --i;  // it leaves its slot first
    insertSubviewAt(view, i < 0 ? subviews_.size() : static_cast<size_t>(i + 1));
}

void View::insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling) {
    int i = indexOfSubview(sibling);
    if (view && view->superview_ == this && i > indexOfSubview(view.get())) --i;
    insertSubviewAt(view, i < 0 ? 0 : static_cast<size_t>(i));
}

void View::removeFromSuperview() {
    View* sup = superview_;
    if (!sup) return;
    auto it = std::find_if(sup->subviews_.begin(), sup->subviews_.end(),
                           [this](const std::shared_ptr<View>& s) { return s.get() == this; });
    std::shared_ptr<View> keep = *it;  // alive until the notices are done
    Window* oldW = window();
    willMoveToSuperview(nullptr);
    if (oldW) {
        resignIfInside(this, oldW);
        notifyWillMoveToWindow(this, nullptr);
    }
    sup->willRemoveSubview(this);
    it = std::find(sup->subviews_.begin(), sup->subviews_.end(), keep);
    if (it != sup->subviews_.end()) sup->subviews_.erase(it);
    superview_ = nullptr;
    didMoveToSuperview();
    if (oldW) notifyDidMoveToWindow(this);
    markChanged();
}

int View::indexOfSubview(const View* view) const {
    for (size_t i = 0; i < subviews_.size(); ++i)
        if (subviews_[i].get() == view) return static_cast<int>(i);
    return -1;
}

void View::bringSubviewToFront(const View* view) {
    int i = indexOfSubview(view);
    if (i < 0) return;
    auto v = subviews_[i];
    subviews_.erase(subviews_.begin() + i);
    subviews_.push_back(v);
    markChanged();
}

void View::sendSubviewToBack(const View* view) {
    int i = indexOfSubview(view);
    if (i < 0) return;
    auto v = subviews_[i];
    subviews_.erase(subviews_.begin() + i);
    subviews_.insert(subviews_.begin(), v);
    markChanged();
}

bool View::isDescendantOf(const View* view) const {
    for (const View* v = this; v; v = v->superview_)
        if (v == view) return true;
    return false;
}

View* View::viewWithTag(int tag) {
    if (tag_ == tag) return this;
    for (auto& s : subviews_)
        if (View* v = s->viewWithTag(tag)) return v;
    return nullptr;
}

void View::layoutIfNeeded() {
    if (needsLayout_) {
        needsLayout_ = false;
        layoutSubviews();
    }
    auto subs = subviews_;
    for (auto& s : subs) s->layoutIfNeeded();
}

void View::sizeToFit() {
    Size s = sizeThatFits(bounds_.size);
    Rect f = frame();
    setFrame(Rect(f.x(), f.y(), s.width, s.height));
}

// --- coordinates ---

Point View::convertToSuperview(Point p) const {
    Point bc{bounds_.x() + bounds_.width() / 2, bounds_.y() + bounds_.height() / 2};
    Point d = transform_.apply(p - bc);
    return {center_.x + d.x, center_.y + d.y};
}

Point View::convertFromSuperview(Point p) const {
    Point bc{bounds_.x() + bounds_.width() / 2, bounds_.y() + bounds_.height() / 2};
    Point d = transform_.inverted().apply(p - center_);
    return {bc.x + d.x, bc.y + d.y};
}

Point View::convertPointToView(Point p, const View* other) const {
    // Up to the topmost ancestor, then down to `other`.
    for (const View* v = this; v->superview_; v = v->superview_) p = v->convertToSuperview(p);
    if (!other) return p;
    std::vector<const View*> chain;
    for (const View* v = other; v->superview_; v = v->superview_) chain.push_back(v);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = (*it)->convertFromSuperview(p);
    return p;
}

Point View::convertPointFromView(Point p, const View* other) const {
    if (other) {
        for (const View* v = other; v->superview_; v = v->superview_) p = v->convertToSuperview(p);
    }
    std::vector<const View*> chain;
    for (const View* v = this; v->superview_; v = v->superview_) chain.push_back(v);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = (*it)->convertFromSuperview(p);
    return p;
}

static Rect boundsOf(Point a, Point b, Point c, Point d) {
    double x0 = std::min({a.x, b.x, c.x, d.x}), x1 = std::max({a.x, b.x, c.x, d.x});
    double y0 = std::min({a.y, b.y, c.y, d.y}), y1 = std::max({a.y, b.y, c.y, d.y});
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect View::convertRectToView(const Rect& r, const View* other) const {
    return boundsOf(convertPointToView({r.minX(), r.minY()}, other), convertPointToView({r.maxX(), r.minY()}, other),
                    convertPointToView({r.minX(), r.maxY()}, other), convertPointToView({r.maxX(), r.maxY()}, other));
}

Rect View::convertRectFromView(const Rect& r, const View* other) const {
    return boundsOf(convertPointFromView({r.minX(), r.minY()}, other),
                    convertPointFromView({r.maxX(), r.minY()}, other),
                    convertPointFromView({r.minX(), r.maxY()}, other),
                    convertPointFromView({r.maxX(), r.maxY()}, other));
}

// --- hit testing ---

bool View::pointInside(Point p, const Event*) const { return bounds_.contains(p); }

View* View::hitTest(Point p, const Event* event) {
    if (hidden_ || !interaction_ || alpha_ < 0.01) return nullptr;
    if (anim_) {
        for (const auto& t : anim_->tracks)
            if (t && !t->group->done && !t->group->allowInteraction) return nullptr;
    }
    if (!pointInside(p, event)) return nullptr;
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        View* s = it->get();
        if (!s->transform_.isInvertible()) continue;
        if (View* hit = s->hitTest(s->convertFromSuperview(p), event)) return hit;
    }
    return this;
}

// --- responder chain ---

Responder* View::nextResponder() const {
    if (controller_) return controller_;
    return superview_;
}

bool View::becomeFirstResponder() {
    Window* w = window();
    if (!w || !canBecomeFirstResponder()) return false;
    return w->setFirstResponder(this);
}

bool View::resignFirstResponder() {
    Window* w = window();
    if (w && w->firstResponder() == this) w->clearFirstResponder();
    return true;
}

bool View::isFirstResponder() const {
    Window* w = window();
    return w && w->firstResponder() == this;
}

}  // namespace ui
