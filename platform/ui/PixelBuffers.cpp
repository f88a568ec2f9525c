/*
 * Makes image surfaces, reusing the pixel memory of large ones that were destroyed. A large
 * surface carries a Buffer record as cairo user data; when cairo destroys the surface, giveBack
 * returns the pixels to the shared pool, where the next request for exactly as many bytes finds
 * them.
 */
#include "platform/ui/PixelBuffers.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

namespace ui {
namespace {

// Smaller surfaces come from cairo as they are: the allocator reuses such
// blocks itself.
constexpr std::size_t kPooledFrom = 256 * 1024;
// What the buffers kept for reuse hold at most.
constexpr std::size_t kKeptAtMost = 48 * 1024 * 1024;

struct Buffer {
    unsigned char* data = nullptr;
    std::size_t bytes = 0;
};

// The buffers that surfaces gave back, the latest first.
class Pool {
public:
    // Hands out a buffer with whatever it last held, or null when malloc fails; the caller clears
    // it.
    unsigned char* take(std::size_t bytes) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (auto it = kept_.begin(); it != kept_.end(); ++it) {
                if (it->bytes != bytes) continue;
                unsigned char* data = it->data;
                held_ -= bytes;
                kept_.erase(it);
                return data;
            }
        }
        return static_cast<unsigned char*>(std::malloc(bytes));
    }

    // The newest buffer goes in front and the oldest leave from the back until the total fits. A
    // single buffer above the limit pushes out all others and then goes itself. Freeing waits
    // until the lock is released.
    void give(Buffer buffer) {
        std::deque<Buffer> dropped;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            kept_.push_front(buffer);
            held_ += buffer.bytes;
            while (held_ > kKeptAtMost && !kept_.empty()) {
                held_ -= kept_.back().bytes;
                dropped.push_back(kept_.back());
                kept_.pop_back();
            }
        }
        for (const Buffer& b : dropped) std::free(b.data);
    }

private:
    std::mutex mutex_;
    std::deque<Buffer> kept_;
    std::size_t held_ = 0;
};

// Lives as long as the process: surfaces may go after static destructors ran.
Pool& pool() {
    static Pool* const kept = new Pool;
    return *kept;
}

// Cairo tells user data apart by the key's address, not its contents.
const cairo_user_data_key_t kBufferKey{};

void giveBack(void* buffer) {
    auto* b = static_cast<Buffer*>(buffer);
    pool().give(*b);
    delete b;
}

}  // namespace

cairo_surface_t* newImageSurface(int width, int height) {
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    // A size of 0 stands for dimensions cairo refuses, including a width whose stride comes back
    // as -1, and leaves the result to cairo's own call.
    const std::size_t bytes =
        width > 0 && height > 0 && stride > 0 ? static_cast<std::size_t>(stride) * static_cast<std::size_t>(height) : 0;
    if (bytes < kPooledFrom) return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    unsigned char* data = pool().take(bytes);
    if (!data) return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    std::memset(data, 0, bytes);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, width, height, stride);
    auto* buffer = new Buffer{data, bytes};
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(surface, &kBufferKey, buffer, giveBack) != CAIRO_STATUS_SUCCESS) {
        // The surface goes first, so that nothing points at the pixels once another thread can
        // take them. Cairo did not accept the record, so it is given back by hand.
        cairo_surface_destroy(surface);
        giveBack(buffer);
        return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    }
    return surface;
}

}  // namespace ui
