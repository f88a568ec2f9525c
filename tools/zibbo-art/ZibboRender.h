#pragma once

// Rendering poses into pixels, encoding them as JPEG or PNG, and contact
// sheets of whole animations.

#include <cairo.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/zibbo-art/ZibboAnimations.h"
#include "tools/zibbo-art/ZibboCat.h"

namespace zibboart {

using Bytes = std::vector<unsigned char>;

// Draws scenes into one reusable scene-sized surface; the room is drawn
// once and copied under every frame.
class SceneRenderer {
public:
    SceneRenderer();
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // Renders the pose; the surface holds the result until the next call.
    cairo_surface_t* render(const Pose& pose);
    cairo_surface_t* surface() const { return frame_; }

private:
    cairo_surface_t* background_ = nullptr;
    cairo_surface_t* frame_ = nullptr;
};

// Encodes a region of an RGB24/ARGB32 cairo image surface as a baseline
// JPEG (4:2:0). Throws std::runtime_error when the encoder fails.
Bytes encodeJpeg(cairo_surface_t* surface, int x, int y, int width, int height, int quality);
// Encodes a whole cairo image surface as PNG.
Bytes encodePng(cairo_surface_t* surface);

// Decodes a JPEG into packed RGB (3 bytes per pixel); empty on failure.
struct RgbImage {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};
RgbImage decodeJpeg(const Bytes& jpeg);

// A contact sheet of an animation: its frames side by side (rows of up to
// `columns`), each numbered, at 1/4 of the scene size.
Bytes contactSheetPng(const AnimationSpec& animation, int columns = 10);

void writeFile(const std::filesystem::path& path, const Bytes& data);

}  // namespace zibboart
