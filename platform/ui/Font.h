#pragma once

#include <string>

#include "platform/ui/Geometry.h"

namespace ui {

enum class LineBreakMode { WordWrap, CharWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };
enum class TextAlignment { Left, Center, Right };

// A font: a face name and a size in points. Every face is drawn with the
// DejaVu family: names with "Mono", "Courier" or "Menlo" map to DejaVu Sans
// Mono, serif names ("Times", "Georgia", "Serif") to DejaVu Serif, all others
// to DejaVu Sans; "Bold"/"Heavy"/"Black" in the name give the bold weight,
// "Italic"/"Oblique" the slanted style. The system fonts are "System",
// "System-Bold" and "System-Italic".
class Font {
public:
    Font() : Font("System", 17) {}
    Font(std::string name, double pointSize) : name_(std::move(name)), size_(pointSize) {}

    static Font systemFont(double size) { return Font("System", size); }
    static Font boldSystemFont(double size) { return Font("System-Bold", size); }
    static Font italicSystemFont(double size) { return Font("System-Italic", size); }
    static Font fontWithName(const std::string& name, double size) { return Font(name, size); }

    const std::string& fontName() const { return name_; }
    double pointSize() const { return size_; }
    // The same face at another size.
    Font fontWithSize(double size) const { return Font(name_, size); }

    // The DejaVu face that draws it.
    std::string family() const;
    bool isBold() const;
    bool isItalic() const;

    // Line metrics in points, from the font itself.
    double ascender() const;
    double descender() const;  // positive: below the baseline
    double lineHeight() const;

    bool operator==(const Font&) const = default;

private:
    std::string name_;
    double size_;
};

// Text measurement with pango, in points, rounded up to whole points. An
// empty text measures (0, 0).
namespace text {

// One line, no wrapping.
Size sizeWithFont(const std::string& text, const Font& font);
// Wrapped to `constrained.width` with the line-break mode (the truncating and
// clipping modes wrap at words like WordWrap), then limited to
// `constrained.height` when that is smaller.
Size sizeWithFont(const std::string& text, const Font& font, Size constrained, LineBreakMode mode);
// Wrapped to `width` with the mode, without a height limit; `maxLines` > 0
// counts only that many lines.
Size measure(const std::string& text, const Font& font, double width, LineBreakMode mode, int maxLines = 0);

}  // namespace text

}  // namespace ui
