/*
 * Loads, derives, draws and encodes bitmap images held as reference-counted cairo surfaces with
 * premultiplied 32-bit pixels. Bytes enter through decode, which picks a decoder by signature and
 * wraps the surface with withSurface; lookups by name add a search over scale variants and a cache
 * in the current app context. Derived images either share the surface and change just its
 * description (caps, scale) or paint into a new one (crop, resize, mask, tint), so existing pixels
 * are not modified. Code that reads pixels directly flushes the surface first, and code that
 * writes them marks it dirty afterwards.
 */
#include "platform/ui/Image.h"

#include <cairo.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Files.h"
#include "platform/ui/PixelBuffers.h"
#include "platform/ui/PngWriter.h"

namespace fs = std::filesystem;

namespace ui {
namespace {

// Bounds a JPEG before its pixels are allocated: at 4 bytes each, 16384 by 16384 takes 1 GiB,
// which still fits an int.
constexpr int kMaxSide = 16384;

struct ReadState {
    const std::string* bytes;
    size_t pos;
};

cairo_status_t readBytes(void* closure, unsigned char* data, unsigned int length) {
    auto* st = static_cast<ReadState*>(closure);
    // cairo expects exactly `length` bytes or an error, not a short read. With 10 bytes left and
    // 12 asked for, the read fails and pos stays put.
    if (st->pos + length > st->bytes->size()) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, st->bytes->data() + st->pos, length);
    st->pos += length;
    return CAIRO_STATUS_SUCCESS;
}

// A new ARGB32 surface with the content of `src` (any image format).
cairo_surface_t* toArgb(cairo_surface_t* src) {
    int w = cairo_image_surface_get_width(src), h = cairo_image_surface_get_height(src);
    cairo_surface_t* out = newImageSurface(w, h);
    cairo_t* cr = cairo_create(out);
    cairo_set_source_surface(cr, src, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    return out;
}

cairo_surface_t* decodePng(const std::string& bytes, std::string& why) {
    ReadState st{&bytes, 0};
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(readBytes, &st);
    // cairo reports failure through the surface's status, not a null pointer, and a failed surface
    // still has to be destroyed.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        why = std::string("damaged PNG: ") + cairo_status_to_string(cairo_surface_status(s));
        cairo_surface_destroy(s);
        return nullptr;
    }
    // An opaque PNG can arrive as RGB24, whose top byte is undefined; hasAlpha() and pixelAt()
    // read that byte as alpha, so other formats are converted.
    if (cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32) return s;
    cairo_surface_t* out = toArgb(s);
    cairo_surface_destroy(s);
    return out;
}

cairo_surface_t* decodeJpeg(const std::string& bytes, std::string& why) {
    tjhandle tj = tjInitDecompress();
    if (!tj) {
        why = "JPEG decoder unavailable";
        return nullptr;
    }
    int w = 0, h = 0, sub = 0, cs = 0;
    auto* src = reinterpret_cast<const unsigned char*>(bytes.data());
    if (tjDecompressHeader3(tj, src, static_cast<unsigned long>(bytes.size()), &w, &h, &sub, &cs) != 0 || w <= 0 ||
        h <= 0 || w > kMaxSide || h > kMaxSide) {
        why = "damaged JPEG header";
        tjDestroy(tj);
        return nullptr;
    }
    cairo_surface_t* s = newImageSurface(w, h);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        why = "out of memory";
        cairo_surface_destroy(s);
        tjDestroy(tj);
        return nullptr;
    }
    cairo_surface_flush(s);
    // Cairo's ARGB32 is a native-endian 0xAARRGGBB word: B, G, R, A in memory
    // on little-endian machines.
    int pf = (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) ? TJPF_BGRA : TJPF_ARGB;
    int rc = tjDecompress2(tj, src, static_cast<unsigned long>(bytes.size()), cairo_image_surface_get_data(s), w,
                           cairo_image_surface_get_stride(s), h, pf, 0);
    // A warning, as for a file cut short, still leaves a partial picture, which is kept. The code
    // has to be read before tjDestroy() frees the handle.
    bool warningOnly = rc != 0 && tjGetErrorCode(tj) == TJERR_WARNING;
    tjDestroy(tj);
    if (rc != 0 && !warningOnly) {
        why = "damaged JPEG data";
        cairo_surface_destroy(s);
        return nullptr;
    }
    cairo_surface_mark_dirty(s);
    return s;
}

double scaleFromName(const fs::path& path) {
    std::string stem = path.stem().string();
    if (stem.size() >= 3 && stem.compare(stem.size() - 3, 3, "@3x") == 0) return 3.0;
    if (stem.size() >= 3 && stem.compare(stem.size() - 3, 3, "@2x") == 0) return 2.0;
    return 1.0;
}

// The images loaded by name, per app context.
struct NamedCache {
    std::map<std::string, ImagePtr> images;
};

std::map<std::string, ImagePtr>& namedCache() { return foundation::Context::current().object<NamedCache>().images; }

uint32_t* row(cairo_surface_t* s, int y) {
    return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
}

}  // namespace

// Takes a reference of its own; the caller still destroys the one it holds. A scale of zero or
// less becomes 1.
Image::Image(cairo_surface_t* surface, double scale)
    : surface_(cairo_surface_reference(surface)),
      width_(cairo_image_surface_get_width(surface)),
      height_(cairo_image_surface_get_height(surface)),
      scale_(scale > 0 ? scale : 1.0) {}

Image::~Image() { cairo_surface_destroy(surface_); }

ImagePtr Image::withSurface(cairo_surface_t* surface, double scale) {
    // Allocation errors end here as a null image, so callers may pass a surface they have not
    // checked. They must release their own reference either way.
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return nullptr;
    return ImagePtr(new Image(surface, scale));
}

ImagePtr Image::blank(int w, int h, double scale) {
    cairo_surface_t* s = newImageSurface(std::max(0, w), std::max(0, h));
    ImagePtr img = withSurface(s, scale);
    cairo_surface_destroy(s);
    return img;
}

foundation::ErrorOr<ImagePtr> Image::decode(const std::string& bytes, double scale) {
    std::string why;
    cairo_surface_t* s = nullptr;
    static const unsigned char png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The leading bytes decide, not the file name: a PNG saved as .jpg still decodes. The length
    // tests come first so that short input is not read past its end.
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), png, 8) == 0) {
        s = decodePng(bytes, why);
    } else if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xff &&
               static_cast<unsigned char>(bytes[1]) == 0xd8 && static_cast<unsigned char>(bytes[2]) == 0xff) {
        s = decodeJpeg(bytes, why);
    } else {
        why = "not a PNG or JPEG image";
    }
    if (!s) return foundation::Error{kErrorDomain, kUndecodable, why};
    ImagePtr img = withSurface(s, scale);
    cairo_surface_destroy(s);
    return img;
}

ImagePtr Image::withData(const std::string& bytes, double scale) { return decode(bytes, scale).valueOr(nullptr); }

ImagePtr Image::withContentsOfFile(const fs::path& path) {
    auto bytes = foundation::readFile(path);
    if (bytes.isError()) return nullptr;
    return withData(*bytes, scaleFromName(path));
}

ImagePtr Image::named(const std::string& name) {
    if (name.empty()) return nullptr;
    fs::path res = foundation::AppHome::resources();
    double screenScale = foundation::DeviceProfile::current().scale;
    std::string normalized = fs::path(name).extension().empty() ? name + ".png" : name;
    // The folder and screen scale are part of the key because both steer the search below; "icon"
    // and "icon.png" share an entry through the normalized name.
    std::string key = res.string() + "\n" + std::to_string(screenScale) + "\n" + normalized;
    auto& cache = namedCache();
    if (auto it = cache.find(key); it != cache.end()) return it->second;

    fs::path rel(name);
    std::string ext = rel.extension().string();
    if (ext.empty()) ext = ".png";
    fs::path dir = rel.parent_path();
    std::string stem = rel.stem().string();
    std::vector<fs::path> candidates;
    // An explicit suffix names one file. Otherwise the best match for the screen comes first:
    // "icon" tries @3x, @2x, plain at scale 3, then @2x, plain at scale 2, and plain, @2x at scale
    // 1.
    if (scaleFromName(rel) > 1.0) {
        candidates.push_back(dir / (stem + ext));
    } else {
        if (screenScale >= 3) candidates.push_back(dir / (stem + "@3x" + ext));
        if (screenScale >= 2) candidates.push_back(dir / (stem + "@2x" + ext));
        candidates.push_back(dir / (stem + ext));
        if (screenScale < 2) candidates.push_back(dir / (stem + "@2x" + ext));
    }
    for (const auto& c : candidates) {
        // A missing or undecodable file moves on to the next candidate. Failures are not cached,
        // so a file added later is found by a later call.
        if (ImagePtr img = withContentsOfFile(res / c)) {
            cache[key] = img;
            return img;
        }
    }
    return nullptr;
}

void Image::clearNamedCache() { namedCache().clear(); }

ImagePtr Image::copyWith(EdgeInsets caps, ResizingMode mode, bool resizable) const {
    ImagePtr img(new Image(surface_, scale_));
    auto* m = const_cast<Image*>(img.get());
    m->caps_ = caps;
    m->mode_ = mode;
    m->resizable_ = resizable;
    return img;
}

ImagePtr Image::resizableImage(EdgeInsets capInsets, ResizingMode mode) const {
    return copyWith(capInsets, mode, true);
}

ImagePtr Image::stretchableImage(double left, double top) const {
    Size sz = size();
    // Leaves a single point between the caps to stretch: at a width of 21, left 10 gives right 10.
    // With left 0 both side caps are 0 and the whole width stretches; a cap as wide as the image
    // leaves the opposite one at 0.
    EdgeInsets caps{top, left, top > 0 ? std::max(0.0, sz.height - top - 1) : 0,
                    left > 0 ? std::max(0.0, sz.width - left - 1) : 0};
    return copyWith(caps, ResizingMode::Stretch, true);
}

ImagePtr Image::withScale(double scale) const {
    ImagePtr img(new Image(surface_, scale));
    return img;
}

ImagePtr Image::cropped(const Rect& pixelRect) const {
    // Partly covered pixels are taken whole, then the area is cut to the image: x 1.5 with width 2
    // spans 1 to 4, three pixels. Without overlap the result is null.
    Rect r = pixelRect.standardized().integral().intersection(Rect(0, 0, width_, height_));
    if (r.isEmpty()) return nullptr;
    int w = static_cast<int>(r.width()), h = static_cast<int>(r.height());
    cairo_surface_t* s = newImageSurface(w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, surface_, -r.x(), -r.y());
    cairo_paint(cr);
    cairo_destroy(cr);
    ImagePtr img = withSurface(s, 1.0);
    cairo_surface_destroy(s);
    return img;
}

ImagePtr Image::scaledToSize(Size size, double scale) const {
    if (scale <= 0) scale = scale_;
    return drawImage(size, false, scale, [&](GraphicsContext& ctx) {
        // Plain scaling, whatever caps this image has.
        Rect dst(0, 0, size.width, size.height);
        cairo_t* cr = ctx.cairo();
        cairo_save(cr);
        // Maps this image's pixels onto points, on top of the pixel scale drawImage has already
        // set. A 100 pixel image in 50 points uses 0.5 here, and 2 pixels per point bring it back
        // to 100.
        cairo_scale(cr, dst.width() / std::max(1, width_), dst.height() / std::max(1, height_));
        cairo_set_source_surface(cr, surface_, 0, 0);
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_paint(cr);
        cairo_restore(cr);
    });
}

ImagePtr Image::masked(const Image& mask) const {
    // The mask's luminance at this image's pixel size, inverted into alpha.
    cairo_surface_t* scaledMask = newImageSurface(width_, height_);
    {
        cairo_t* cr = cairo_create(scaledMask);
        cairo_scale(cr, double(width_) / std::max(1, mask.width_), double(height_) / std::max(1, mask.height_));
        cairo_set_source_surface(cr, mask.surface_, 0, 0);
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    cairo_surface_flush(scaledMask);
    cairo_surface_t* alpha = cairo_image_surface_create(CAIRO_FORMAT_A8, width_, height_);
    cairo_surface_flush(alpha);
    for (int y = 0; y < height_; ++y) {
        uint32_t* src = row(scaledMask, y);
        unsigned char* dst = cairo_image_surface_get_data(alpha) + y * cairo_image_surface_get_stride(alpha);
        for (int x = 0; x < width_; ++x) {
            uint32_t p = src[x];
            // Weighted brightness of the mask, turned round: white (255) gives alpha 0 and hides,
            // black gives 255 and keeps, grey 128 gives 127. A fully transparent mask pixel is
            // stored as 0 and so keeps the image too.
            double lum = (0.299 * ((p >> 16) & 0xff) + 0.587 * ((p >> 8) & 0xff) + 0.114 * (p & 0xff));
            dst[x] = static_cast<unsigned char>(std::lround(std::clamp(255.0 - lum, 0.0, 255.0)));
        }
    }
    cairo_surface_mark_dirty(alpha);
    cairo_surface_t* out = newImageSurface(width_, height_);
    cairo_t* cr = cairo_create(out);
    cairo_set_source_surface(cr, surface_, 0, 0);
    cairo_mask_surface(cr, alpha, 0, 0);
    cairo_destroy(cr);
    cairo_surface_destroy(alpha);
    cairo_surface_destroy(scaledMask);
    ImagePtr img = withSurface(out, scale_);
    cairo_surface_destroy(out);
    return img;
}

ImagePtr Image::tinted(Color color) const {
    cairo_surface_t* out = newImageSurface(width_, height_);
    cairo_t* cr = cairo_create(out);
    cairo_set_source_surface(cr, surface_, 0, 0);
    cairo_paint(cr);
    // Atop colours just the covered pixels and keeps their alpha, so the shape survives;
    // half-transparent red over opaque blue gives an even mix of both.
    cairo_set_operator(cr, CAIRO_OPERATOR_ATOP);
    cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a);
    cairo_paint(cr);
    cairo_destroy(cr);
    ImagePtr img = withSurface(out, scale_);
    cairo_surface_destroy(out);
    return img;
}

namespace {

// Draws the pixel region `src` of the surface into the point rectangle `dst`.
void drawRegion(cairo_t* cr, cairo_surface_t* surface, const Rect& src, const Rect& dst, double scale, bool tile,
                double alpha) {
    if (src.width() <= 0 || src.height() <= 0 || dst.width() <= 0 || dst.height() <= 0) return;
    cairo_save(cr);
    cairo_rectangle(cr, dst.x(), dst.y(), dst.width(), dst.height());
    cairo_clip(cr);
    // The sub-surface makes padding and repeating act on this region's own edges; on the full
    // surface, filtering would pull in pixels from the neighbouring region.
    cairo_surface_t* sub = cairo_surface_create_for_rectangle(surface, src.x(), src.y(), src.width(), src.height());
    cairo_pattern_t* pat = cairo_pattern_create_for_surface(sub);
    cairo_matrix_t m;
    if (tile) {
        // Natural size, repeated from the region's top-left corner.
        cairo_matrix_init_scale(&m, scale, scale);
        cairo_matrix_translate(&m, -dst.x(), -dst.y());
        cairo_pattern_set_extend(pat, CAIRO_EXTEND_REPEAT);
    } else {
        // A pattern matrix maps from points to source pixels, hence source over target: 20 pixels
        // across 50 points gives 0.4. The translation takes effect first and puts the target
        // corner at 0.
        cairo_matrix_init_scale(&m, src.width() / dst.width(), src.height() / dst.height());
        cairo_matrix_translate(&m, -dst.x(), -dst.y());
        cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
    }
    cairo_pattern_set_matrix(pat, &m);
    cairo_set_source(cr, pat);
    cairo_paint_with_alpha(cr, alpha);
    cairo_pattern_destroy(pat);
    cairo_surface_destroy(sub);
    cairo_restore(cr);
}

}  // namespace

void Image::drawInRect(GraphicsContext& ctx, const Rect& rectIn, double alpha) const {
    Rect rect = rectIn.standardized();
    if (rect.isEmpty() || width_ == 0 || height_ == 0) return;
    alpha *= ctx.alpha();
    cairo_t* cr = ctx.cairo();
    Size sz = size();
    if (!resizable_ || (rect.width() == sz.width && rect.height() == sz.height)) {
        drawRegion(cr, surface_, Rect(0, 0, width_, height_), rect, scale_, false, alpha);
        return;
    }
    // Nine regions: caps keep their size (shrunk in proportion when the
    // rectangle is smaller than both caps), the rest grows.
    double l = caps_.left, r = caps_.right, t = caps_.top, b = caps_.bottom;
    // Caps of 10 and 10 in a width of 15 give hx = 0.75: each shrinks to 7.5 and the middle, now 0
    // wide, is skipped by drawRegion.
    double hx = (l + r > rect.width() && l + r > 0) ? rect.width() / (l + r) : 1.0;
    double hy = (t + b > rect.height() && t + b > 0) ? rect.height() / (t + b) : 1.0;
    // Matching edges, in source pixels here and in target points below. At scale 1, a 30 wide
    // image with side caps of 10 in a 100 wide rectangle has edges 0, 10, 20, 30 against 0, 10,
    // 90, 100, so the middle 10 pixels fill 80 points.
    double sx[4] = {0, l * scale_, (sz.width - r) * scale_, double(width_)};
    double sy[4] = {0, t * scale_, (sz.height - b) * scale_, double(height_)};
    double dx[4] = {rect.x(), rect.x() + l * hx, rect.maxX() - r * hx, rect.maxX()};
    double dy[4] = {rect.y(), rect.y() + t * hy, rect.maxY() - b * hy, rect.maxY()};
    bool tile = mode_ == ResizingMode::Tile;
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            Rect src(sx[i], sy[j], sx[i + 1] - sx[i], sy[j + 1] - sy[j]);
            Rect dst(dx[i], dy[j], dx[i + 1] - dx[i], dy[j + 1] - dy[j]);
            // Regions at natural size, such as unshrunk corners, are drawn once. When the caps
            // shrink on either axis, tiling gives way to stretching for the whole image.
            bool grows = std::fabs(dst.width() * scale_ - src.width()) > 1e-6 ||
                         std::fabs(dst.height() * scale_ - src.height()) > 1e-6;
            bool tileThis = tile && grows && hx == 1.0 && hy == 1.0;
            drawRegion(cr, surface_, src, dst, scale_, tileThis, alpha);
        }
    }
}

void Image::drawAtPoint(GraphicsContext& ctx, Point p, double alpha) const {
    Size sz = size();
    drawInRect(ctx, Rect(p.x, p.y, sz.width, sz.height), alpha);
}

Color Image::pixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return Color::clear();
    cairo_surface_flush(surface_);
    uint32_t p = row(surface_, y)[x];
    double a = ((p >> 24) & 0xff) / 255.0;
    if (a <= 0) return Color::clear();
    // Undoes premultiplication: 0x80400000 has alpha 128/255 and red 64/255, which gives red 0.5.
    // Rounding could push the quotient above 1, hence the limit.
    auto ch = [&](int shift) { return std::min(1.0, ((p >> shift) & 0xff) / 255.0 / a); };
    return {ch(16), ch(8), ch(0), a};
}

bool Image::hasAlpha() const {
    cairo_surface_flush(surface_);
    // Stops at the first pixel that is not fully opaque, so an opaque image costs a full scan; an
    // image without pixels has no alpha.
    for (int y = 0; y < height_; ++y) {
        uint32_t* r = row(surface_, y);
        for (int x = 0; x < width_; ++x)
            if ((r[x] >> 24) != 0xff) return true;
    }
    return false;
}

std::string Image::pngData() const {
    cairo_surface_flush(surface_);
    if (cairo_surface_get_type(surface_) == CAIRO_SURFACE_TYPE_IMAGE &&
        cairo_image_surface_get_format(surface_) == CAIRO_FORMAT_ARGB32)
        return encodePng(cairo_image_surface_get_data(surface_), width_, height_,
                         cairo_image_surface_get_stride(surface_));
    return cairoPng(surface_);
}

foundation::ErrorOr<void> Image::writePNG(const fs::path& path) const {
    // An empty string stands for a failed encoding. Returning before the write leaves a file
    // already at `path` as it was.
    std::string data = pngData();
    if (data.empty()) return foundation::Error{kErrorDomain, kEncodingFailed, "PNG encoding failed"};
    // A picture can be drawn again: it need not wait for the disk.
    return foundation::writeFileAtomically(path, data, 0644, foundation::Durability::Unsynced);
}

}  // namespace ui
