/*
 * Declares a busy wheel whose style sets both its size and its colour, and whose timer id is its
 * whole animation state.
 */
#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/ui/View.h"

namespace ui {

// WhiteLarge measures 37 by 37, the other two 20 by 20.
enum class ActivityIndicatorStyle { WhiteLarge, White, Gray };

// A spinning wheel of twelve spokes, one turn a second while animating;
// hidden while stopped unless told otherwise.
class ActivityIndicatorView : public View {
public:
    explicit ActivityIndicatorView(ActivityIndicatorStyle style = ActivityIndicatorStyle::White);
    ~ActivityIndicatorView() override;

    ActivityIndicatorStyle style() const { return style_; }
    // Resets the colour to the style's own, so a custom setColor() has to follow it.
    void setStyle(ActivityIndicatorStyle s);
    Color color() const { return color_; }
    void setColor(Color c) { color_ = c; markChanged(); }
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool on);
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return timer_ != 0; }

    void draw(GraphicsContext& ctx, const Rect& rect) override;
    Size sizeThatFits(Size) const override;

private:
    ActivityIndicatorStyle style_;
    Color color_;
    bool hidesWhenStopped_ = true;
    // Not 0 exactly while animating; the destructor invalidates a timer still running.
    foundation::RunLoop::TimerId timer_ = 0;
};

}  // namespace ui
