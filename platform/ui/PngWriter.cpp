#include "platform/ui/PngWriter.h"

#include <zlib.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace ui {
namespace {

void appendBigEndian(std::string& out, uint32_t value) {
    const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 8), static_cast<char>(value)};
    out.append(bytes, 4);
}

// Starts a chunk of `type` at the end of `out` (its length comes later) and
// gives where it starts.
size_t beginChunk(std::string& out, const char* type) {
    size_t start = out.size();
    out.append(4, '\0');
    out.append(type, 4);
    return start;
}

// Fills in the length of the chunk begun at `start`, whose data is the rest
// of `out`, and appends its CRC (over type and data).
void endChunk(std::string& out, size_t start) {
    size_t length = out.size() - start - 8;
    for (int i = 0; i < 4; ++i) out[start + i] = static_cast<char>(length >> (24 - 8 * i));
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(out.data() + start + 4), static_cast<uInt>(length + 4));
    appendBigEndian(out, static_cast<uint32_t>(crc));
}

// One row of opaque premultiplied ARGB32 pixels as filter byte 1 (Sub) and
// the differences of their RGB bytes; false, `out` left unfinished, at the
// first pixel that is not opaque. `out` has room for 1 + 3 * width bytes.
bool filterOpaqueRow(const uint32_t* row, int width, unsigned char* out) {
    *out++ = 1;
    uint32_t previous = 0;
    for (int x = 0; x < width; ++x) {
        const uint32_t p = row[x];
        if (p >> 24 != 0xff) return false;
        // Each byte's difference is the low byte of the shifted words'.
        out[0] = static_cast<unsigned char>((p >> 16) - (previous >> 16));
        out[1] = static_cast<unsigned char>((p >> 8) - (previous >> 8));
        out[2] = static_cast<unsigned char>(p - previous);
        out += 3;
        previous = p;
    }
    return true;
}

// One row of premultiplied ARGB32 as filter byte 1 (Sub) and the
// differences of its unpremultiplied RGBA bytes (rounded as cairo's own
// writer does); `out` has room for 1 + 4 * width bytes.
void filterRow(const uint32_t* row, int width, unsigned char* out) {
    *out++ = 1;
    unsigned char previous[4] = {0, 0, 0, 0};
    for (int x = 0; x < width; ++x) {
        uint32_t p = row[x];
        unsigned a = p >> 24;
        unsigned char rgba[4] = {0, 0, 0, 0};
        if (a != 0) {
            unsigned r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
            if (a != 0xff) {
                r = (r * 255 + a / 2) / a;
                g = (g * 255 + a / 2) / a;
                b = (b * 255 + a / 2) / a;
            }
            rgba[0] = static_cast<unsigned char>(r);
            rgba[1] = static_cast<unsigned char>(g);
            rgba[2] = static_cast<unsigned char>(b);
            rgba[3] = static_cast<unsigned char>(a);
        }
        for (int i = 0; i < 4; ++i) {
            *out++ = static_cast<unsigned char>(rgba[i] - previous[i]);
            previous[i] = rgba[i];
        }
    }
}

cairo_status_t appendPngBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// The PNG file of the pixels as RGB, when `opaque`, or RGBA; none when RGB
// was asked for and a pixel is not opaque, empty when zlib fails.
std::optional<std::string> encodeAs(const unsigned char* pixels, int width, int height, int stride, bool opaque) {
    static const char kSignature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
    std::string out(kSignature, sizeof kSignature);
    out.reserve(static_cast<size_t>(width) * height * 2 + 1024);

    size_t chunk = beginChunk(out, "IHDR");
    appendBigEndian(out, static_cast<uint32_t>(width));
    appendBigEndian(out, static_cast<uint32_t>(height));
    // 8 bits a channel, RGB (2) or RGBA (6); deflate, adaptive filters, no interlace.
    const char header[5] = {8, static_cast<char>(opaque ? 2 : 6), 0, 0, 0};
    out.append(header, sizeof header);
    endChunk(out, chunk);

    z_stream zs{};
    if (deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, 15, 8, Z_RLE) != Z_OK) return std::string();
    chunk = beginChunk(out, "IDAT");
    size_t rowBytes = (opaque ? 3 : 4) * static_cast<size_t>(width);
    std::vector<unsigned char> filtered(rowBytes + 1);
    std::vector<unsigned char> buffer(64 * 1024);
    bool ok = true;
    for (int y = 0; y <= height && ok; ++y) {
        bool last = y == height;
        if (!last) {
            const auto* row = reinterpret_cast<const uint32_t*>(pixels + static_cast<size_t>(y) * stride);
            if (!opaque) {
                filterRow(row, width, filtered.data());
            } else if (!filterOpaqueRow(row, width, filtered.data())) {
                deflateEnd(&zs);
                return std::nullopt;
            }
            zs.next_in = filtered.data();
            zs.avail_in = static_cast<uInt>(filtered.size());
        }
        int result;
        do {
            zs.next_out = buffer.data();
            zs.avail_out = static_cast<uInt>(buffer.size());
            result = deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
            if (result == Z_STREAM_ERROR) ok = false;
            out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - zs.avail_out);
        } while (ok && (zs.avail_in > 0 || zs.avail_out == 0 || (last && result != Z_STREAM_END)));
    }
    deflateEnd(&zs);
    if (!ok || out.size() - chunk - 8 > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return std::string();
    endChunk(out, chunk);

    chunk = beginChunk(out, "IEND");
    endChunk(out, chunk);
    return out;
}

}  // namespace

std::string encodePng(const unsigned char* pixels, int width, int height, int stride) {
    if (!pixels || width <= 0 || height <= 0 || stride < 4 * width || width > (std::numeric_limits<int>::max() - 1) / 4)
        return {};
    // A window is opaque: a quarter fewer bytes to filter and compress. An
    // image that is not is met at its first clear or translucent pixel.
    if (auto rgb = encodeAs(pixels, width, height, stride, true)) return std::move(*rgb);
    return encodeAs(pixels, width, height, stride, false).value_or(std::string());
}

std::string cairoPng(cairo_surface_t* surface) {
    std::string out;
    if (cairo_surface_write_to_png_stream(surface, appendPngBytes, &out) != CAIRO_STATUS_SUCCESS) return {};
    return out;
}

}  // namespace ui
