#pragma once

#include "platform/ui/Control.h"

namespace ui {

// An on/off switch, 51 x 31 pt; a tap turns it and sends ValueChanged.
class Switch : public Control {
public:
    explicit Switch(const Rect& frame = {});

    bool isOn() const { return on_; }
    void setOn(bool on, bool animated = false);
    Color onTintColor() const { return onTint_; }
    void setOnTintColor(Color c) { onTint_ = c; markChanged(); }

    void endTracking(const Touch& touch, const Event& event) override;
    void draw(GraphicsContext& ctx, const Rect& rect) override;
    Size sizeThatFits(Size) const override { return {51, 31}; }

private:
    bool on_ = false;
    Color onTint_ = Color::rgb(0.3, 0.85, 0.39);
};

}  // namespace ui
