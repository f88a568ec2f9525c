#pragma once

#include <string>

#include "platform/ui/Font.h"
#include "platform/ui/View.h"

namespace ui {

// Text in a font and colour, centred vertically in the bounds. Starts with
// the 17-pt system font, black text, a clear background, one line truncated
// at its tail, and no user interaction.
class Label : public View {
public:
    explicit Label(const Rect& frame = {});

    const std::string& text() const { return text_; }
    virtual void setText(const std::string& text);
    const Font& font() const { return font_; }
    virtual void setFont(const Font& font);
    Color textColor() const { return textColor_; }
    void setTextColor(Color c);
    Color highlightedTextColor() const { return highlightedTextColor_; }
    void setHighlightedTextColor(Color c) { highlightedTextColor_ = c; markChanged(); }
    // Clear: no shadow.
    Color shadowColor() const { return shadowColor_; }
    void setShadowColor(Color c);
    Size shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(Size s);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a);
    LineBreakMode lineBreakMode() const { return lineBreak_; }
    void setLineBreakMode(LineBreakMode m);
    // 0: as many lines as the text needs.
    int numberOfLines() const { return lines_; }
    void setNumberOfLines(int n);
    // One-line labels only: the font shrinks (down to minimumScaleFactor of
    // its size) until the text fits the width.
    bool adjustsFontSizeToFitWidth() const { return adjusts_; }
    void setAdjustsFontSizeToFitWidth(bool on);
    double minimumScaleFactor() const { return minScale_; }
    void setMinimumScaleFactor(double f);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool on);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool on);

    // The font the text is drawn in within `width`, after one-line shrinking.
    Font fontForWidth(double width) const;
    // The rectangle the text takes in `bounds`, centred vertically.
    virtual Rect textRectForBounds(const Rect& bounds, int numberOfLines) const;
    // Draws the text (centred vertically in `rect`) with the context's text
    // mode and shadow, in the text colour.
    virtual void drawTextInRect(GraphicsContext& ctx, const Rect& rect);

    void draw(GraphicsContext& ctx, const Rect& rect) override;
    Size sizeThatFits(Size size) const override;

protected:
    // drawTextInRect() with another text colour.
    void drawTextInRectWithColor(GraphicsContext& ctx, const Rect& rect, Color color);

private:
    std::string text_;
    Font font_ = Font::systemFont(17);
    Color textColor_ = Color::black();
    Color highlightedTextColor_ = Color::clear();
    Color shadowColor_ = Color::clear();
    Size shadowOffset_{0, -1};
    TextAlignment alignment_ = TextAlignment::Left;
    LineBreakMode lineBreak_ = LineBreakMode::TruncateTail;
    int lines_ = 1;
    bool adjusts_ = false;
    double minScale_ = 0;
    bool enabled_ = true;
    bool highlighted_ = false;
};

using LabelPtr = std::shared_ptr<Label>;

}  // namespace ui
