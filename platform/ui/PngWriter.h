#pragma once

#include <cairo.h>

#include <string>

namespace ui {

// A PNG file (8-bit RGB when every pixel is opaque, else RGBA, not
// premultiplied) of `height` rows of `width` cairo ARGB32 pixels
// (premultiplied, native-endian words) starting `stride` bytes apart. Rows
// go through the Sub filter and zlib's fastest run-length strategy: about a
// quarter of the time of cairo's own writer for a window (bench/ui), for a
// file about twice as large, which matters when every changed frame of a run
// is written. Empty when there is no pixel or zlib fails.
std::string encodePng(const unsigned char* pixels, int width, int height, int stride);

// A PNG file of any cairo image surface, by cairo's own writer (default
// compression); empty when cairo fails.
std::string cairoPng(cairo_surface_t* surface);

}  // namespace ui
