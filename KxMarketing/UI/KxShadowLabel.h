#pragma once

#include "platform/ui/Label.h"

// A white bold label with a soft dark shadow, shrinking to its width.
class KxShadowLabel : public ui::Label {
public:
    // White text, clear background, bold system font of `fontSize` points,
    // shrinking to the width by the label's own one-line fitting.
    KxShadowLabel(const ui::Rect& frame, int fontSize);
    explicit KxShadowLabel(const ui::Rect& frame = {}) : KxShadowLabel(frame, 18) {}

    // The text with a shadow of offset (0, 1), blur 3, black at alpha 0.8.
    void drawTextInRect(ui::GraphicsContext& ctx, const ui::Rect& rect) override;
};
