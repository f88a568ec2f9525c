/*
 * Turns a drawing given in points into the bytes of an image file, and supplies the colour, path
 * and gradient helpers that drawings are built from. render creates a pixel surface, scales its
 * context to points, runs the drawing and hands the finished surface to the PNG or JPEG encoder.
 * The helpers only change the context's path or source; the caller still has to fill or stroke.
 */
#include "tools/skins/SkinDrawing.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace zibboskins {

namespace {

std::string pngBytes(cairo_surface_t* s) {
    std::string out;
    cairo_surface_write_to_png_stream(
        s,
        [](void* closure, const unsigned char* data, unsigned int length) {
            // Runs once per chunk cairo emits, so it must append rather than assign.
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &out);
    return out;
}

// The surface's pixels as a JPEG (4:2:0). Throws std::runtime_error when the
// encoder fails.
std::string jpegBytes(cairo_surface_t* s, int quality) {
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    tjhandle tj = tjInitCompress();
    if (!tj) throw std::runtime_error("JPEG: cannot start the encoder");
    // A null buffer lets TurboJPEG allocate the output itself, which is why tjFree releases it
    // below.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // cairo's 32-bit pixels are B, G, R, X in memory on little-endian hosts.
    int pf = (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) ? TJPF_BGRX : TJPF_XRGB;
    int rc = tjCompress2(tj, data, cairo_image_surface_get_width(s), stride, cairo_image_surface_get_height(s), pf, &out,
                         &size, TJSAMP_420, quality, 0);
    std::string result;
    if (rc == 0) result.assign(reinterpret_cast<const char*>(out), size);
    // Copied before tjDestroy, because the message belongs to the encoder's handle.
    std::string err = rc == 0 ? "" : tjGetErrorStr2(tj);
    tjFree(out);
    tjDestroy(tj);
    if (rc != 0) throw std::runtime_error("JPEG: " + err);
    return result;
}

}  // namespace

void setColor(cairo_t* cr, Rgb c, double a) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // A radius too large for the box is cut to half its shorter side: 14 on a 20 x 10 box becomes
    // 5, giving a pill.
    r = std::min({r, w / 2, h / 2});
    // Keeps cairo from joining the first arc to a point left over from earlier drawing.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void verticalGradient(cairo_t* cr, double y0, double y1, Rgb top, Rgb bottom, double alpha) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
    cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, alpha);
    cairo_pattern_add_color_stop_rgba(p, 1, bottom.r, bottom.g, bottom.b, alpha);
    cairo_set_source(cr, p);
    // The context holds its own reference to the pattern, so this drops only ours.
    cairo_pattern_destroy(p);
}

SkinFile render(const std::string& name, double w, double h, double scale, const Draw& draw, int jpegQuality) {
    int pw = static_cast<int>(std::lround(w * scale)), ph = static_cast<int>(std::lround(h * scale));
    // jpegQuality alone picks the format; the name's extension is not looked at and has to match.
    cairo_surface_t* s =
        cairo_image_surface_create(jpegQuality > 0 ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, pw, ph);
    cairo_t* cr = cairo_create(s);
    if (jpegQuality > 0) {
        // A new surface starts out black in RGB24, so the white has to be painted before the
        // drawing.
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
    }
    cairo_scale(cr, scale, scale);
    draw(cr, w, h);
    cairo_destroy(cr);
    // Pending drawing must reach the pixels before jpegBytes reads them directly.
    cairo_surface_flush(s);
    SkinFile f{name, pw, ph, jpegQuality > 0 ? jpegBytes(s, jpegQuality) : pngBytes(s)};
    cairo_surface_destroy(s);
    return f;
}

}  // namespace zibboskins
