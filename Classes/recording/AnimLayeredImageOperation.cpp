/*
 * Renders one layered frame and keeps the path of its JPEG, which other threads may read while the
 * operation runs.
 */
#include "Classes/recording/AnimLayeredImageOperation.h"

AnimLayeredImageOperation::AnimLayeredImageOperation(std::shared_ptr<AnimRecordingFrames> frames,
                                                     AnimLayeredImage lImage, AnimRecordingFrames::PixelSize videoSize,
                                                     std::int64_t frameNumber)
    : frames_(std::move(frames)), lImage_(std::move(lImage)), videoSize_(videoSize), frameNumber_(frameNumber) {}

void AnimLayeredImageOperation::main() {
    if (isCancelled() || !frames_) return;
    // Rendered before the mutex is taken, so imgPath() does not wait for the drawing. A failed
    // render leaves the path unset.
    auto jpeg = frames_->getJpgDataForLayeredImage(lImage_, frameNumber_);
    std::lock_guard<std::mutex> lock(mutex_);
    if (jpeg) imgPath_ = jpeg->path.string();
}

std::optional<std::string> AnimLayeredImageOperation::imgPath() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return imgPath_;
}
