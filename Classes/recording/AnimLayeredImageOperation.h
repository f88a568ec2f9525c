#pragma once

// A background operation that renders one export frame: the layered frame's
// JPEG through the export's frame work (AnimRecordingFrames), whose file
// path it keeps. Non-concurrent; "isExecuting" and "isFinished" are
// observable as for any operation. Runs on the queue's thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Classes/recording/AnimLayeredImage.h"
#include "Classes/recording/AnimRecordingFrames.h"
#include "platform/foundation/Operation.h"

class AnimLayeredImageOperation : public foundation::Operation {
public:
    AnimLayeredImageOperation(std::shared_ptr<AnimRecordingFrames> frames, AnimLayeredImage lImage,
                              AnimRecordingFrames::PixelSize videoSize, std::int64_t frameNumber);

    void main() override;

    const AnimLayeredImage& lImage() const { return lImage_; }
    AnimRecordingFrames::PixelSize videoSize() const { return videoSize_; }
    std::int64_t frameNumber() const { return frameNumber_; }
    // The JPEG's path once rendered; none before, or when the frame could
    // not be rendered.
    std::optional<std::string> imgPath() const;

private:
    std::shared_ptr<AnimRecordingFrames> frames_;
    AnimLayeredImage lImage_;
    AnimRecordingFrames::PixelSize videoSize_;
    std::int64_t frameNumber_;
    mutable std::mutex mutex_;
    std::optional<std::string> imgPath_;
};
