#pragma once

// A label that sets its text at the top, in the middle or at the bottom of
// its bounds (the older gallery's text cells). Main thread only.

#include "platform/ui/Label.h"

class VerticallyAlignedLabel : public ui::Label {
public:
    enum VerticalAlignment { kTop = 0, kMiddle = 1, kBottom = 2 };

    using ui::Label::Label;

    int verticalAlignment() const { return verticalAlignment_; }
    // Redraws when the alignment changes.
    void setVerticalAlignment(int alignment);

    ui::Rect textRectForBounds(const ui::Rect& bounds, int numberOfLines) const override;
    void draw(ui::GraphicsContext& ctx, const ui::Rect& rect) override;

private:
    int verticalAlignment_ = kTop;
};
