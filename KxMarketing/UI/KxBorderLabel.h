#pragma once

#include "KxMarketing/UI/KxLabel.h"

// A KxLabel that draws its text with a thick outline under the fill.
class KxBorderLabel : public KxLabel {
public:
    // Clear background, text RGB (49, 82, 113), outline RGB (120, 167, 211),
    // centred, bold system font of 36 pt on tablets and 29 pt on phones, no
    // shadow offset, an outline 20 pt wide on tablets and 15 pt on phones.
    explicit KxBorderLabel(const ui::Rect& frame = {});

    double borderSize() const { return borderSize_; }
    void setBorderSize(double size) { borderSize_ = size; setNeedsDisplay(); }
    ui::Color borderColor() const { return borderColor_; }
    void setBorderColor(ui::Color c) { borderColor_ = c; setNeedsDisplay(); }

    // The outline (round joins, `borderSize` wide, in the border colour),
    // then the text filled in its own colour on top.
    void drawTextInRect(ui::GraphicsContext& ctx, const ui::Rect& rect) override;

private:
    double borderSize_;
    ui::Color borderColor_;
};
