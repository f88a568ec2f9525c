#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Responder.h"

namespace ui {

class Window;
class ViewController;
struct AnimationGroup;

enum class ContentMode {
    ScaleToFill, ScaleAspectFit, ScaleAspectFill, Redraw, Center,
    Top, Bottom, Left, Right, TopLeft, TopRight, BottomLeft, BottomRight
};

enum class AnimationCurve { EaseInOut, EaseIn, EaseOut, Linear };

struct AnimationOptions {
    AnimationCurve curve = AnimationCurve::EaseInOut;
    // Animated views take touches while the animation runs.
    bool allowUserInteraction = false;
};

// The position in time of an animation curve: progress 0..1 -> eased 0..1.
double evaluateCurve(AnimationCurve curve, double progress);

// A rectangle of the retained view tree, in points.
//
// The frame is derived from the centre, the bounds' size and the transform
// (which turns and scales about the centre). The model values (what the
// getters answer) change at once; inside View::animate() a change is also
// shown moving from the value on screen to the new one over run-loop time,
// and the presentation*() getters answer what is on screen now.
class View : public Responder, public std::enable_shared_from_this<View> {
public:
    explicit View(const Rect& frame = {});
    ~View() override;

    // --- geometry (model values) ---
    Rect frame() const;
    void setFrame(const Rect& frame);
    Rect bounds() const { return bounds_; }
    void setBounds(const Rect& bounds);
    Point center() const { return center_; }
    void setCenter(Point center);
    Transform transform() const { return transform_; }
    void setTransform(const Transform& t);

    // --- appearance ---
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    // Clear (alpha 0) draws no background.
    Color backgroundColor() const { return background_; }
    void setBackgroundColor(Color c);
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque) { opaque_ = opaque; }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    // What the view is called for someone who cannot see it (a picture-only
    // button's "close"); scripted touches find buttons by it too.
    const std::string& accessibilityLabel() const { return accessibilityLabel_; }
    void setAccessibilityLabel(std::string label) { accessibilityLabel_ = std::move(label); }
    bool clipsToBounds() const { return clips_; }
    void setClipsToBounds(bool clips);
    // With clipsToBounds, the clipped area's corners are rounded by this
    // radius in points (0, the default: square corners).
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode mode);

    // --- input ---
    bool isUserInteractionEnabled() const { return interaction_; }
    void setUserInteractionEnabled(bool on) { interaction_ = on; }
    bool isMultipleTouchEnabled() const { return multiTouch_; }
    void setMultipleTouchEnabled(bool on) { multiTouch_ = on; }
    bool isExclusiveTouch() const { return exclusive_; }
    void setExclusiveTouch(bool on) { exclusive_ = on; }

    // --- what is on screen now ---
    Point presentationCenter() const;
    Rect presentationBounds() const;
    Transform presentationTransform() const;
    double presentationAlpha() const;
    Color presentationBackgroundColor() const;
    Rect presentationFrame() const;
    bool isAnimating() const;
    // Stops every running animation of this view (its completions get
    // finished = false); the model values stay.
    void removeAllAnimations();

    // --- hierarchy ---
    View* superview() const { return superview_; }
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    virtual Window* window() const;
    void addSubview(const std::shared_ptr<View>& view);
    void insertSubviewAt(const std::shared_ptr<View>& view, size_t index);
    void insertSubviewAbove(const std::shared_ptr<View>& view, const View* sibling);
    void insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling);
    void removeFromSuperview();
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    // -1 when `view` is not a subview.
    int indexOfSubview(const View* view) const;
    bool isDescendantOf(const View* view) const;
    // This view or the first descendant (depth first) with the tag.
    View* viewWithTag(int tag);
    std::shared_ptr<View> ref() { return shared_from_this(); }

    // The screen controller whose root view this is, if any.
    ViewController* viewController() const { return controller_; }

    // --- hooks ---
    virtual void willMoveToSuperview(View* newSuperview) {}
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(Window* newWindow) {}
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(View* subview) {}
    virtual void willRemoveSubview(View* subview) {}

    // --- layout ---
    virtual void layoutSubviews() {}
    void setNeedsLayout() { needsLayout_ = true; }
    bool needsLayout() const { return needsLayout_; }
    // Runs layoutSubviews() where needed, in this view and below it.
    void layoutIfNeeded();
    virtual Size sizeThatFits(Size size) const { return bounds_.size; }
    void sizeToFit();

    // --- drawing ---
    // Draws the view's own content (after its background, before its
    // subviews) in its bounds' coordinates.
    virtual void draw(GraphicsContext& ctx, const Rect& rect) {}
    void setNeedsDisplay();

    // --- coordinates (model values) ---
    // `other` null: the coordinates of the window (the topmost ancestor).
    Point convertPointToView(Point p, const View* other) const;
    Point convertPointFromView(Point p, const View* other) const;
    Rect convertRectToView(const Rect& r, const View* other) const;
    Rect convertRectFromView(const Rect& r, const View* other) const;
    Point convertToSuperview(Point p) const;
    Point convertFromSuperview(Point p) const;

    // --- hit testing ---
    // The deepest visible, interactive view under `p` (this view's
    // coordinates), front-most first; null outside. Hidden views, views with
    // alpha below 0.01, views without user interaction and views in an
    // animation that does not allow it are skipped with their subviews.
    virtual View* hitTest(Point p, const Event* event);
    virtual bool pointInside(Point p, const Event* event) const;
    // A turn of the mouse wheel over `p` (this view's coordinates): the
    // content should move by (dx, dy) points (dy > 0 shows what lies further
    // down). Answers whether the view took it; the window offers the wheel to
    // the superview when not.
    virtual bool scrollWheel(Point p, double dx, double dy) { return false; }

    Responder* nextResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isFirstResponder() const override;

    // --- animations ---
    static void animate(double duration, const std::function<void()>& animations,
                        std::function<void(bool finished)> completion = {});
    static void animate(double duration, double delay, AnimationOptions options,
                        const std::function<void()>& animations,
                        std::function<void(bool finished)> completion = {});
    static void performWithoutAnimation(const std::function<void()>& changes);
    static void setAnimationsEnabled(bool enabled);
    static bool areAnimationsEnabled();

    // A counter that moves on every visible change of any view; a display
    // redraws when it moved or animations run.
    static uint64_t displayGeneration();
    static bool anyAnimationRunning();

protected:
    static void markChanged();

private:
    friend class ViewController;
    friend struct Animator;

    enum Prop { PCenter, PBounds, PTransform, PAlpha, PBackground, PCount };
    struct Track;
    struct AnimState;

    void changed(Prop prop, const double* from, const double* to, int n);
    void values(Prop prop, double* out) const;
    bool presentation(Prop prop, double* out) const;
    void moveToWindow(Window* newWindow);
    void detachFromSuperview(bool notify);

    Point center_;
    Rect bounds_;
    Transform transform_;
    double alpha_ = 1.0;
    bool hidden_ = false;
    Color background_ = Color::clear();
    bool opaque_ = true;
    int tag_ = 0;
    std::string accessibilityLabel_;
    bool clips_ = false;
    double cornerRadius_ = 0;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    bool interaction_ = true;
    bool multiTouch_ = false;
    bool exclusive_ = false;
    bool needsLayout_ = true;

    View* superview_ = nullptr;
    std::vector<std::shared_ptr<View>> subviews_;
    ViewController* controller_ = nullptr;
    std::unique_ptr<AnimState> anim_;
};

using ViewPtr = std::shared_ptr<View>;

}  // namespace ui
