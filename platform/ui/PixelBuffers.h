#pragma once

#include <cairo.h>

namespace ui {

// A new ARGB32 image surface of `width` x `height` pixels, transparent
// black, as cairo_image_surface_create makes one. A large one takes its
// pixels from a buffer that a surface of the same size gave back as it went:
// a run draws its window, and decodes its animation's frames, at the same
// sizes again and again, and an allocator that maps every large block anew
// (as the sanitizers' does) would fault in each page of every frame.
// Any thread.
cairo_surface_t* newImageSurface(int width, int height);

}  // namespace ui
