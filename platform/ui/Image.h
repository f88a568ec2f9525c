#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/ErrorOr.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/GraphicsContext.h"

typedef struct _cairo_surface cairo_surface_t;

namespace ui {

enum class ResizingMode { Tile, Stretch };

// An immutable bitmap (premultiplied ARGB, 8 bits per channel) with a scale:
// its size in points is its pixel size divided by the scale. A resizable
// image carries cap insets in points: drawn larger, only the part between the
// caps grows (tiled or stretched).
class Image {
public:
    static constexpr const char* kErrorDomain = "ui.image";
    enum ErrorCode : long {
        kUndecodable = 1,     // the bytes are no PNG or JPEG this reader takes
        kEncodingFailed = 2,  // the PNG writer failed
    };

    // The bundle's resource folder (foundation::AppHome::resources()), through
    // a cache: on a screen of scale 2 (or 3) "name@2x.ext" ("@3x") is taken
    // first at that scale, then "name.ext" at scale 1. A name without an
    // extension gets ".png". None when no file exists or it cannot be read.
    static ImagePtr named(const std::string& name);
    static void clearNamedCache();

    // A PNG or JPEG file; the scale is 2 or 3 when the file's base name ends
    // in "@2x" or "@3x", else 1. None for a missing or unreadable file.
    static ImagePtr withContentsOfFile(const std::filesystem::path& path);
    // PNG or JPEG bytes. None when they are neither or are damaged.
    static ImagePtr withData(const std::string& bytes, double scale = 1.0);
    // Like withData, with the reason on failure.
    static foundation::ErrorOr<ImagePtr> decode(const std::string& bytes, double scale);
    // Takes a reference to an ARGB32 image surface.
    static ImagePtr withSurface(cairo_surface_t* surface, double scale);
    // A blank (fully transparent) bitmap.
    static ImagePtr blank(int pixelWidth, int pixelHeight, double scale = 1.0);

    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    int pixelWidth() const { return width_; }
    int pixelHeight() const { return height_; }
    double scale() const { return scale_; }
    Size size() const { return {width_ / scale_, height_ / scale_}; }

    // --- resizable images ---
    bool isResizable() const { return resizable_; }
    EdgeInsets capInsets() const { return caps_; }
    ResizingMode resizingMode() const { return mode_; }
    ImagePtr resizableImage(EdgeInsets capInsets, ResizingMode mode = ResizingMode::Tile) const;
    // Left and top caps in points; the right cap is width - left - 1 and the
    // bottom cap height - top - 1 (a zero cap leaves that direction wholly
    // stretchable).
    ImagePtr stretchableImage(double leftCapWidth, double topCapHeight) const;
    double leftCapWidth() const { return caps_.left; }
    double topCapHeight() const { return caps_.top; }

    // --- new images ---
    // The pixel rectangle, clipped to the bitmap, as an image of scale 1;
    // none when nothing is left.
    ImagePtr cropped(const Rect& pixelRect) const;
    // The same pixels at another scale.
    ImagePtr withScale(double scale) const;
    // Drawn to `size` points at `scale` (0: this image's scale).
    ImagePtr scaledToSize(Size size, double scale = 0) const;
    // Shaped by an image mask: the mask's samples (their luminance, mask
    // scaled to this image's size) act as inverse alpha: black lets the image
    // through, white hides it.
    ImagePtr masked(const Image& mask) const;
    // The colour wherever the image is not transparent, keeping its alpha.
    ImagePtr tinted(Color color) const;

    // --- drawing ---
    // Into `rect` (points), honouring the caps of a resizable image.
    void drawInRect(GraphicsContext& ctx, const Rect& rect, double alpha = 1.0) const;
    void drawAtPoint(GraphicsContext& ctx, Point p, double alpha = 1.0) const;

    // --- pixels and files ---
    // The colour of one pixel, not premultiplied; clear outside the bitmap.
    Color pixelAt(int x, int y) const;
    bool hasAlpha() const;
    std::string pngData() const;
    foundation::ErrorOr<void> writePNG(const std::filesystem::path& path) const;
    cairo_surface_t* surface() const { return surface_; }

private:
    Image(cairo_surface_t* surface, double scale);
    ImagePtr copyWith(EdgeInsets caps, ResizingMode mode, bool resizable) const;

    cairo_surface_t* surface_;
    int width_;
    int height_;
    double scale_;
    bool resizable_ = false;
    EdgeInsets caps_;
    ResizingMode mode_ = ResizingMode::Stretch;
};

// An image's size in points; `fallback` when there is no image.
inline Size sizeOf(const ImagePtr& image, Size fallback = {}) { return image ? image->size() : fallback; }

}  // namespace ui
