/*
 * Produces the pictures of a video: loads a frame's base image, draws its overlays on it, scales
 * the result to the video's pixel size and encodes it as JPEG. getJpgDataForLayeredImage leads to
 * a file in the cache folder, while frameImage stops at the picture. Frames with overlays are
 * composed anew on each call; plain base frames are reused, from disk in the first case and from
 * memory in the second. A missing image or a failed step comes back as an empty result, not as an
 * exception.
 */
#include "Classes/recording/AnimRecordingFrames.h"

#include <cstdio>
#include <iterator>
#include <system_error>
#include <vector>

#include "platform/foundation/Files.h"
#include "platform/media/JpegEncoder.h"
#include "platform/ui/GraphicsContext.h"

namespace fs = std::filesystem;

namespace {

// A frame of the cache, written whole or not at all; the cache is made again
// when it is missing, so the write does not wait for the disk.
bool writeFrameFile(const fs::path& path, const std::string& bytes) {
    return foundation::writeFileAtomically(path, bytes, 0644, foundation::Durability::Unsynced).hasValue();
}

}  // namespace

// --- recent images ----------------------------------------------------------------

ui::ImagePtr AnimRecordingFrames::RecentImages::get(const std::string& key) {
    auto it = entries_.find(key);
    if (it == entries_.end()) return nullptr;
    // Moving the node to the front marks it as just used. splice keeps list iterators valid, so
    // the map needs no update.
    order_.splice(order_.begin(), order_, it->second);
    return it->second->second;
}

void AnimRecordingFrames::RecentImages::put(const std::string& key, ui::ImagePtr image) {
    // Missing images are not remembered, so a failed load is tried again at the next request.
    if (!image || capacity_ == 0) return;
    if (auto it = entries_.find(key); it != entries_.end()) {
        it->second->second = std::move(image);
        order_.splice(order_.begin(), order_, it->second);
        return;
    }
    order_.emplace_front(key, std::move(image));
    entries_[key] = order_.begin();
    if (order_.size() > capacity_) {
        // The map entry goes first because its key is read from the list node that is dropped
        // next. With a capacity of 2, putting a and b, getting a and then putting c drops b.
        entries_.erase(order_.back().first);
        order_.pop_back();
    }
}

// --- frames -----------------------------------------------------------------------

AnimRecordingFrames::AnimRecordingFrames(ImageLoader loader, PixelSize size, double jpegQuality,
                                         fs::path cacheFolder)
    : loader_(std::move(loader)), size_(size), quality_(jpegQuality), cacheFolder_(std::move(cacheFolder)) {}

ui::ImagePtr AnimRecordingFrames::loadOverlay(const std::string& path) {
    if (ui::ImagePtr hit = overlays_.get(path)) return hit;
    ui::ImagePtr image = loader_ ? loader_(path) : nullptr;
    overlays_.put(path, image);
    return image;
}

ui::ImagePtr AnimRecordingFrames::mergeLayers(const AnimLayeredImage& frame, const ui::ImagePtr& backImage) {
    ui::ImagePtr base = loader_ ? loader_(frame.baseImagePath) : nullptr;
    if (!base) return nullptr;
    struct Overlay {
        // Points into frame.layeredImages, so the frame must stay alive and unchanged until the
        // drawing is done.
        const AnimRecordingImage* entry;
        ui::ImagePtr image;
    };
    std::vector<Overlay> overlays;
    for (const auto& entry : frame.layeredImages) {
        // Has to come before imagePath is dereferenced below.
        if (entry.isNullImage()) continue;
        // An overlay image that cannot be loaded draws nothing.
        if (ui::ImagePtr image = loadOverlay(*entry.imagePath)) overlays.push_back({&entry, std::move(image)});
    }
    const ui::Size canvas = base->size();
    return ui::drawImage(canvas, false, 1.0, [&](ui::GraphicsContext& ctx) {
        if (backImage) {
            const ui::Size b = backImage->size();
            // A background larger than the canvas gets a negative origin and is cropped evenly:
            // 400x500 on 320x480 is drawn at (-40, -10).
            backImage->drawAtPoint(ctx, ui::Point{(canvas.width - b.width) / 2, (canvas.height - b.height) / 2});
        }
        base->drawInRect(ctx, ui::Rect(0, 0, canvas.width, canvas.height));
        // Drawn in the order of layeredImages, so a later overlay covers an earlier one.
        for (const auto& o : overlays) {
            const AnimRecordingImage& e = *o.entry;
            const ui::Size own = o.image->size();
            const ui::Rect r = e.hasSize() ? ui::Rect(e.imagePosition.x, e.imagePosition.y, e.imageSize.width,
                                                      e.imageSize.height)
                                           : ui::Rect(e.imagePosition.x, e.imagePosition.y, own.width, own.height);
            o.image->drawInRect(ctx, r, e.imageOpacity);
        }
    });
}

ui::ImagePtr AnimRecordingFrames::resizedImage(const ui::ImagePtr& image) const {
    // Passing null through lets callers hand over the result of a load or a merge without checking
    // it first.
    if (!image) return nullptr;
    if (image->pixelWidth() == size_.width && image->pixelHeight() == size_.height) return image;
    // At scale 1 a point is a pixel, so the size in points is the pixel size wanted.
    return image->scaledToSize(ui::Size{static_cast<double>(size_.width), static_cast<double>(size_.height)}, 1.0);
}

ui::ImagePtr AnimRecordingFrames::frameImage(const AnimLayeredImage& frame) {
    if (frame.hasLayers()) return resizedImage(mergeLayers(frame));
    // Helps when the same base image is shown several times in a row; composed frames return above
    // and are not kept.
    if (ui::ImagePtr hit = resizedBases_.get(frame.baseImagePath)) return hit;
    ui::ImagePtr image = resizedImage(loader_ ? loader_(frame.baseImagePath) : nullptr);
    resizedBases_.put(frame.baseImagePath, image);
    return image;
}

std::optional<std::string> AnimRecordingFrames::resizeAndRecompressImageFrame(const ui::ImagePtr& image) const {
    ui::ImagePtr resized = resizedImage(image);
    if (!resized) return std::nullopt;
    auto jpeg = media::JpegEncoder::encode(*resized, quality_);
    if (jpeg.isError()) return std::nullopt;
    return jpeg.releaseValue();
}

fs::path AnimRecordingFrames::cachePathForBaseImage(const std::string& basePath) const {
    const fs::path p(basePath);
    std::string folder = p.parent_path().filename().string();
    // Frames of different folders share file names ("0003.jpg").
    if (folder.empty() || folder == "." || folder == "..") folder = "_";
    const std::string name =
        p.filename().string() + "-" + std::to_string(size_.width) + "x" + std::to_string(size_.height);
    return cacheFolder_ / folder / name;
}

std::optional<AnimRecordingFrames::Jpeg> AnimRecordingFrames::getJpgDataForLayeredImage(const AnimLayeredImage& frame,
                                                                                      std::int64_t frameNumber) {
    if (frame.hasLayers()) {
        auto data = resizeAndRecompressImageFrame(mergeLayers(frame));
        if (!data) return std::nullopt;
        char name[40];
        // Three digits are a minimum: frame 7 gives "VideoFrame007.jpg", frame 1234
        // "VideoFrame1234.jpg". Even the longest 64-bit number fits the buffer. The file is
        // written on each call and not looked up first.
        std::snprintf(name, sizeof name, "VideoFrame%03lld.jpg", static_cast<long long>(frameNumber));
        const fs::path path = cacheFolder_ / name;
        if (!writeFrameFile(path, *data)) return std::nullopt;
        return Jpeg{path, std::move(*data)};
    }
    const fs::path path = cachePathForBaseImage(frame.baseImagePath);
    std::error_code ec;
    // The error code overload does not throw; if the lookup fails, the frame is simply encoded
    // again. A file that exists but cannot be read ends the call without a picture.
    if (fs::exists(path, ec)) {
        auto data = foundation::readFile(path);
        if (data.isError()) return std::nullopt;
        return Jpeg{path, data.releaseValue()};
    }
    auto data = resizeAndRecompressImageFrame(loader_ ? loader_(frame.baseImagePath) : nullptr);
    if (!data) return std::nullopt;
    // The folder is made before the write, and the JPEG is returned only once its file exists,
    // since the result also carries the path.
    if (foundation::createFolders(path.parent_path()).isError() || !writeFrameFile(path, *data)) return std::nullopt;
    return Jpeg{path, std::move(*data)};
}
