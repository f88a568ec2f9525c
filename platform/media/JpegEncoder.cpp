/*
 * Turns a cairo-backed image into JPEG bytes in one call: check the bitmap, map the quality,
 * compress, then copy the result into a string. Failures come back as errors of this encoder's
 * domain.
 */
#include "platform/media/JpegEncoder.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include <cairo.h>
#include <turbojpeg.h>

namespace media {

namespace {

foundation::Error jpegError(long code, const std::string& message) {
    return foundation::Error{JpegEncoder::kErrorDomain, code, message};
}

}  // namespace

foundation::ErrorOr<std::string> JpegEncoder::encode(const ui::Image& image, double quality) {
    cairo_surface_t* surface = image.surface();
    const int width = image.pixelWidth();
    const int height = image.pixelHeight();
    if (!surface || width <= 0 || height <= 0) return jpegError(kErrorEmptyImage, "the image has no pixels");
    // Drawing that cairo still holds back must reach the pixel memory before it is read directly.
    cairo_surface_flush(surface);
    const unsigned char* pixels = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    if (!pixels) return jpegError(kErrorEmptyImage, "the image has no pixels");

    // Premultiplied ARGB32 in native byte order: colours already lie over
    // black, and the alpha byte is skipped.
    const int format = std::endian::native == std::endian::little ? TJPF_BGRX : TJPF_XRGB;
    // 0.7 gives 70; 0 and anything below it gives 1, anything above 1 gives 100.
    const int q = std::clamp(static_cast<int>(std::lround(quality * 100.0)), 1, 100);

    tjhandle tj = tjInitCompress();
    if (!tj) return jpegError(kErrorEncoder, std::string("the JPEG encoder cannot start: ") + tjGetErrorStr2(nullptr));
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int rc = tjCompress2(tj, pixels, width, stride, height, format, &out, &size, TJSAMP_420, q, 0);
    // Built before the cleanup below: the bytes are copied out of the library's buffer, and the
    // error text is read from the handle while it still exists.
    foundation::ErrorOr<std::string> result =
        rc == 0 && out && size > 0
            ? foundation::ErrorOr<std::string>(std::string(reinterpret_cast<const char*>(out), size))
            : jpegError(kErrorEncoder, std::string("the JPEG encoder failed: ") + tjGetErrorStr2(tj));
    tjFree(out);
    tjDestroy(tj);
    return result;
}

}  // namespace media
