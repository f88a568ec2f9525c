/*
 * Turns poses into pixels, and pixels into JPEG or PNG bytes. SceneRenderer paints the room once,
 * then render copies it under the cat in a second surface that the renderer keeps, so a frame has
 * to be encoded or copied before the next render call. contactSheetPng runs a renderer over an
 * animation, shrinks each frame into a grid, labels it through drawNumber and hands the sheet to
 * encodePng. The encoders and writeFile report failure by throwing, while decodeJpeg returns an
 * empty image.
 */
#include "tools/zibbo-art/ZibboRender.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>

namespace zibboart {
namespace {

// Write callback for cairo, which may deliver the PNG in several pieces; closure is the Bytes
// object that encodePng passed in.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<Bytes*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

// Frame numbers on contact sheets, in seven-segment digits (no fonts).
void drawDigit(cairo_t* cr, int d, double x, double y, double w, double h) {
    // Bit s of seg[d] switches on lines[s], in the order top, upper right, lower right, bottom,
    // lower left, upper left, middle. The 1 is 0x06, bits 1 and 2, so the two right-hand strokes.
    // d must lie in 0..9.
    static const int seg[10] = {0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f};
    const double hy = y + h / 2;
    const double lines[7][4] = {{x, y, x + w, y},          {x + w, y, x + w, hy},  {x + w, hy, x + w, y + h},
                                {x, y + h, x + w, y + h},  {x, hy, x, y + h},      {x, y, x, hy},
                                {x, hy, x + w, hy}};
    for (int s = 0; s < 7; ++s) {
        if (seg[d] & (1 << s)) {
            // Only extends the current path; drawNumber strokes all digits at once.
            cairo_move_to(cr, lines[s][0], lines[s][1]);
            cairo_line_to(cr, lines[s][2], lines[s][3]);
        }
    }
}

// Expects n >= 0, because each character of the text becomes an index into the digit table.
void drawNumber(cairo_t* cr, int n, double x, double y) {
    std::string s = std::to_string(n);
    double w = 9, h = 16, gap = 5;
    cairo_rectangle(cr, x - 4, y - 4, s.size() * (w + gap) + 4, h + 8);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
    // Filling also clears the path, so the box is not stroked along with the digits.
    cairo_fill(cr);
    for (size_t i = 0; i < s.size(); ++i) drawDigit(cr, s[i] - '0', x + i * (w + gap), y, w, h);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 2.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
}

}  // namespace

SceneRenderer::SceneRenderer() {
    background_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSceneWidth, kSceneHeight);
    cairo_t* cr = cairo_create(background_);
    drawBackground(cr);
    cairo_destroy(cr);
    frame_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSceneWidth, kSceneHeight);
}

SceneRenderer::~SceneRenderer() {
    cairo_surface_destroy(background_);
    cairo_surface_destroy(frame_);
}

cairo_surface_t* SceneRenderer::render(const Pose& pose) {
    cairo_t* cr = cairo_create(frame_);
    cairo_set_source_surface(cr, background_, 0, 0);
    // SOURCE replaces the previous frame's pixels with the room instead of blending; the cat then
    // needs OVER again.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    drawCat(cr, pose);
    cairo_destroy(cr);
    cairo_surface_flush(frame_);
    return frame_;
}

Bytes encodeJpeg(cairo_surface_t* surface, int x, int y, int width, int height, int quality) {
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // The encoder reads raw memory, so a region reaching past the surface must be refused here.
    if (!data || x < 0 || y < 0 || x + width > cairo_image_surface_get_width(surface) ||
        y + height > cairo_image_surface_get_height(surface))
        throw std::runtime_error("encodeJpeg: region outside the surface");
    tjhandle tj = tjInitCompress();
    if (!tj) throw std::runtime_error("encodeJpeg: cannot start the encoder");
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // cairo's 32-bit pixels are B, G, R, X in memory on little-endian hosts.
    int pf = (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) ? TJPF_BGRX : TJPF_XRGB;
    // The start address skips y rows and x four-byte pixels; the stride stays that of the whole
    // surface, so each step down lands in the same column of the crop. With out null, turbojpeg
    // allocates the buffer, which tjFree releases.
    int rc = tjCompress2(tj, data + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4, width, stride,
                         height, pf, &out, &size, TJSAMP_420, quality, 0);
    Bytes result;
    if (rc == 0) result.assign(out, out + size);
    // The message belongs to the handle, so it is copied before tjDestroy; the throw waits until
    // both are released.
    std::string err = rc == 0 ? "" : tjGetErrorStr2(tj);
    tjFree(out);
    tjDestroy(tj);
    if (rc != 0) throw std::runtime_error("encodeJpeg: " + err);
    return result;
}

Bytes encodePng(cairo_surface_t* surface) {
    Bytes out;
    if (cairo_surface_write_to_png_stream(surface, appendBytes, &out) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("encodePng: cannot encode");
    return out;
}

RgbImage decodeJpeg(const Bytes& jpeg) {
    RgbImage img;
    tjhandle tj = tjInitDecompress();
    if (!tj) return img;
    int w = 0, h = 0, sub = 0, cs = 0;
    if (tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &w, &h, &sub, &cs) == 0 && w > 0 && h > 0) {
        img.rgb.resize(static_cast<size_t>(w) * h * 3);
        if (tjDecompress2(tj, jpeg.data(), jpeg.size(), img.rgb.data(), w, w * 3, h, TJPF_RGB, 0) == 0) {
            // The size is set only after a full decode, so a failed image keeps 0 x 0 and no
            // pixels.
            img.width = w;
            img.height = h;
        } else {
            img.rgb.clear();
        }
    }
    tjDestroy(tj);
    return img;
}

Bytes contactSheetPng(const AnimationSpec& animation, int columns) {
    const int tw = kSceneWidth / 4, th = kSceneHeight / 4, pad = 6;
    const int n = static_cast<int>(animation.frames.size());
    // At least one column, so an empty animation does not divide by zero. With 23 frames and 10
    // columns, rows is (23 + 9) / 10 = 3.
    const int cols = std::max(1, std::min(columns, n));
    const int rows = (n + cols - 1) / cols;
    cairo_surface_t* sheet =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, cols * (tw + pad) + pad, rows * (th + pad) + pad);
    cairo_t* cr = cairo_create(sheet);
    cairo_set_source_rgb(cr, 0.15, 0.15, 0.18);
    cairo_paint(cr);
    SceneRenderer renderer;
    for (int i = 0; i < n; ++i) {
        cairo_surface_t* frame = renderer.render(animation.frames[i]);
        // Frame 12 in ten columns goes to column 2, row 1, both counted from 0.
        double x = pad + (i % cols) * (tw + pad), y = pad + (i / cols) * (th + pad);
        // Save and restore confine the shift and the quarter scale to the frame, so the outline
        // and number use sheet pixels.
        cairo_save(cr);
        cairo_translate(cr, x, y);
        cairo_scale(cr, 0.25, 0.25);
        cairo_set_source_surface(cr, frame, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        cairo_restore(cr);
        // The phone frame's edges.
        cairo_rectangle(cr, x + kPhoneFrameLeft / 4.0, y, kPhoneFrameWidth / 4.0, th);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.35);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        drawNumber(cr, i, x + 6, y + 6);
    }
    cairo_destroy(cr);
    Bytes png = encodePng(sheet);
    cairo_surface_destroy(sheet);
    return png;
}

void writeFile(const std::filesystem::path& path, const Bytes& data) {
    // Not the files module: the generator links no library of the project (generator/CMakeLists.txt).
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // Also catches a file that could not be opened, since writing to such a stream leaves it
    // failed.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace zibboart
