#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"

typedef struct _cairo cairo_t;

namespace ui {

class Image;
using ImagePtr = std::shared_ptr<const Image>;

enum class TextDrawingMode { Fill, Stroke, FillStroke };
enum class LineJoin { Miter, Round, Bevel };
enum class BlendMode { Normal, SourceAtop, SourceIn, DestinationIn, DestinationOut, Copy, Clear, Multiply };

struct Shadow {
    Size offset;
    double blur = 0;
    Color color = Color::black(1.0 / 3);
};

// A drawing context over cairo, in points: the fill and stroke colours, the
// text drawing mode and the shadow are kept here and saved and restored with
// the cairo state.
class GraphicsContext {
public:
    explicit GraphicsContext(cairo_t* cr);
    cairo_t* cairo() const { return cr_; }

    void saveState();
    void restoreState();

    void setFillColor(Color c);
    void setStrokeColor(Color c);
    // Both colours, like setting a colour for text.
    void setColor(Color c) { setFillColor(c); setStrokeColor(c); }
    Color fillColor() const { return state_.fill; }
    Color strokeColor() const { return state_.stroke; }

    void setLineWidth(double w);
    double lineWidth() const;
    void setLineJoin(LineJoin join);
    void setTextDrawingMode(TextDrawingMode mode) { state_.textMode = mode; }
    TextDrawingMode textDrawingMode() const { return state_.textMode; }
    // A shadow under what is drawn next; none clears it.
    void setShadow(std::optional<Shadow> shadow) { state_.shadow = shadow; }
    const std::optional<Shadow>& shadow() const { return state_.shadow; }
    void setBlendMode(BlendMode mode);
    void setAlpha(double alpha) { state_.alpha = alpha; }
    double alpha() const { return state_.alpha; }

    void translate(double x, double y);
    void scale(double sx, double sy);
    void rotate(double radians);
    void concat(const Transform& t);
    void clipToRect(const Rect& r);
    // Adds `r` with its corners rounded by `radius` (at most half its shorter
    // side) to the current path, as a closed sub-path of its own.
    void addRoundedRect(const Rect& r, double radius);
    // Clips to `r` with its corners rounded by `radius`.
    void clipToRoundedRect(const Rect& r, double radius);

    void fillRect(const Rect& r);
    void strokeRect(const Rect& r);
    void clearRect(const Rect& r);

    // Draws the text laid out in `rect` (wrapped to its width when `maxLines`
    // is not 1) with the fill/stroke colours, the text mode and the shadow,
    // from the rectangle's top; answers the laid-out size.
    Size drawText(const std::string& text, const Rect& rect, const Font& font, TextAlignment alignment,
                  LineBreakMode mode, int maxLines);

private:
    struct State {
        Color fill = Color::black();
        Color stroke = Color::black();
        TextDrawingMode textMode = TextDrawingMode::Fill;
        std::optional<Shadow> shadow;
        double alpha = 1.0;
    };
    cairo_t* cr_;
    State state_;
    std::vector<State> stack_;
};

// Draws into a new bitmap of `size` points at `scale` pixels per point (0:
// the main screen's scale) and answers it as an image of that scale.
// `opaque` bitmaps start black and have no alpha.
ImagePtr drawImage(Size size, bool opaque, double scale, const std::function<void(GraphicsContext&)>& draw);

}  // namespace ui
