#pragma once

#include <filesystem>

#include "platform/foundation/ErrorOr.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

typedef struct _cairo_surface cairo_surface_t;

namespace ui {

class Window;

// Draws view trees with cairo, as they are on screen now (presentation
// values of running animations). Layout that is due runs first.
class Renderer {
public:
    static constexpr const char* kErrorDomain = "ui.render";
    enum ErrorCode : long { kNothingToRender = 1 };

    // Draws `view` (its bounds' origin at the context's origin) and
    // everything above it; a hidden view or one of alpha 0 draws nothing
    // unless it is the one asked for.
    static void drawView(GraphicsContext& ctx, View& view);

    // An image of the view's bounds at `scale` pixels per point (0: the
    // screen's). `opaque`: black where nothing is drawn, no alpha.
    static ImagePtr snapshot(View& view, double scale = 0, bool opaque = false);
    // The window as the screen shows it: black where nothing is drawn.
    static ImagePtr renderWindow(Window& window, double scale = 0);
    static foundation::ErrorOr<void> writePNG(View& view, const std::filesystem::path& path, double scale = 0);

    // Draws the window into an existing ARGB32 surface of
    // (bounds * scale) pixels, clearing it to black first.
    static void renderInto(cairo_surface_t* surface, Window& window, double scale);
};

}  // namespace ui
