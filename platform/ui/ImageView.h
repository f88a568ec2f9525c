#pragma once

#include <optional>

#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace ui {

// Where content of `content` size goes in `bounds` for a content mode.
Rect rectForContentMode(ContentMode mode, Size content, const Rect& bounds);

// Shows an image in its bounds by its content mode (a resizable image fills
// the bounds by its caps). Starts without user interaction.
class ImageView : public View {
public:
    explicit ImageView(const Rect& frame = {});
    // Sized to the image.
    explicit ImageView(ImagePtr image);

    ImagePtr image() const { return image_; }
    void setImage(ImagePtr image);
    ImagePtr highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(ImagePtr image);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool on);
    // When set, the image is drawn in this colour wherever it is not
    // transparent.
    std::optional<Color> tintColor() const { return tint_; }
    void setTintColor(std::optional<Color> c);

    void draw(GraphicsContext& ctx, const Rect& rect) override;
    Size sizeThatFits(Size size) const override;

private:
    ImagePtr image_;
    ImagePtr highlightedImage_;
    ImagePtr tinted_;
    bool highlighted_ = false;
    std::optional<Color> tint_;
};

using ImageViewPtr = std::shared_ptr<ImageView>;

}  // namespace ui
