#pragma once

// The sharing views' label: white bold text, centred on any number of
// word-wrapped lines, drawn with a soft black shadow, shrinking its font to
// fit when told a new text. Main thread.

#include <string>

#include "KxMarketing/UI/KxLabel.h"

class KxSharingLabel : public KxLabel {
public:
    // 28 pt on tablets, 20 pt on phones.
    explicit KxSharingLabel(const ui::Rect& frame = {});
    KxSharingLabel(const ui::Rect& frame, double fontSize);

    // Shadow: black at 0.6, offset (0, 1) and blur 1.5 on phones, (0, 2)
    // and 3 on tablets.
    void drawTextInRect(ui::GraphicsContext& ctx, const ui::Rect& rect) override;
    // Sets the text, then shrinks the font until it fits.
    void updateTextWithFontSizeAdjustment(const std::string& text);
};
