/*
 * Replays a recording as a series of base pictures with separate image views laid over them. play
 * takes the frames from the recording, hands the base paths to SoundAnimation and prepares one
 * view per layer. Each call of nextFramePath then updates those views and returns the base picture
 * of the same frame, which keeps both in step.
 */
#include "Classes/character/replay/RecordingAnimation.h"

#include <algorithm>

#include "KxMarketing/Utils/KxUIDeviceHardware.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/DeviceProfile.h"

namespace {

bool isOlderDeviceModel(const std::string& model) {
    static const char* const kPrefixes[] = {"iPhone2", "iPhone3", "iPhone1", "iPod2", "iPod3", "iPod4"};
    return std::any_of(std::begin(kPrefixes), std::end(kPrefixes),
                       [&](const char* prefix) { return model.rfind(prefix, 0) == 0; });
}

}  // namespace

RecordingAnimation::RecordingAnimation(std::shared_ptr<AnimRecording> recording)
    : animRecording_(std::move(recording)) {
    setRepeatCount(1);
    setImagesFolderName(kImagesFolderName);
    soundSyncFixedCorrection_ = SoundAnimation::getSoundSyncFixedCorrection();
    if (isOlderDeviceModel(KxUIDeviceHardware::platform())) soundSyncFixedCorrection_ += kOlderDeviceExtraCorrection;
}

ui::Rect RecordingAnimation::overlayRect(AnimPoint position, ui::Size imageSize) {
    const double x = position.x, y = position.y, w = imageSize.width, h = imageSize.height;
    const auto& device = foundation::DeviceProfile::current();
    if (device.isTablet()) return ui::Rect(x, y, w, h);
    // Tested before the retina case, so a screen 568 long gets the scaling and not the 32 point
    // shift. A 64 x 64 picture at (100, 100) becomes 71 x 71 at (57.9375, 110.9375).
    if (std::max(device.screenWidth, device.screenHeight) == 568) {
        constexpr double k = 1.109375;
        return ui::Rect(k * x - 53, k * y, k * w, k * h);
    }
    if (KxUtils::isRetinaDisplay()) return ui::Rect(x - 32, y - 32, w, h);
    return ui::Rect(x, y, w, h);
}

// Makes a view on first use and puts it above the ones already there, so the order of first
// requests decides which layer covers which.
ui::ImageViewPtr RecordingAnimation::getImageViewForLayerImage(const std::string& layerKey) {
    if (auto it = layerViews_.find(layerKey); it != layerViews_.end()) return it->second;
    auto view = std::make_shared<ui::ImageView>();
    view->setHidden(true);
    layerViews_[layerKey] = view;
    if (auto base = baseImgView_.lock()) base->addSubview(view);
    return view;
}

void RecordingAnimation::hideAllLayerViews() {
    for (auto& [key, view] : layerViews_) {
        view->setHidden(true);
        view->removeFromSuperview();
    }
    // Forgetting the views as well makes the next request create and attach new ones.
    layerViews_.clear();
}

void RecordingAnimation::subLayersCleanup() {
    hideAllLayerViews();
    if (auto base = baseImgView_.lock()) {
        const auto subviews = base->subviews();  // a copy: removing changes the list
        for (const auto& v : subviews) v->removeFromSuperview();
    }
}

// The order matters: the target view is set and emptied before layers are added to it, and the
// pictures are in place before the base class starts playing.
void RecordingAnimation::play(const ui::ImageViewPtr& view) {
    setWaitingForSoundSync(true);
    baseImgView_ = view;
    totalFramesPlayed_ = 0;
    subLayersCleanup();

    // The frames and the layers both of the recorder this animation replays.
    frames_ = animRecording_ ? animRecording_->imagePaths() : std::vector<AnimLayeredImage>{};
    std::vector<std::string> basePaths;
    basePaths.reserve(frames_.size());
    for (const auto& f : frames_) basePaths.push_back(f.baseImagePath);
    setImages(std::move(basePaths));
    // Created up front in the recording's key order, so stacking does not depend on which layer a
    // frame happens to show first.
    if (animRecording_)
        for (const auto& key : animRecording_->getLayersKeys()) getImageViewForLayerImage(key);

    SoundAnimation::play(view);
}

SoundAnimation::Path RecordingAnimation::nextFramePath() {
    // Running past the last frame, or having no recording, ends in no path.
    if (totalFramesPlayed_ < 0 || static_cast<std::size_t>(totalFramesPlayed_) >= frames_.size()) return std::nullopt;
    const AnimLayeredImage& frame = frames_[static_cast<std::size_t>(totalFramesPlayed_)];
    // Only listed layers are touched; one that this frame leaves out keeps its last picture and
    // position.
    for (const auto& entry : frame.layeredImages) {
        ui::ImageViewPtr v = getImageViewForLayerImage(entry.layerIndexKey());
        if (entry.imagePath) {
            ui::ImagePtr image = SoundAnimation::loadCachedImageWithPath(*entry.imagePath);
            v->setImage(image);
            // The size comes from the loaded picture, so without one the old frame is kept.
            if (image) v->setFrame(overlayRect(entry.imagePosition, image->size()));
            v->setHidden(false);
            v->setAlpha(entry.imageOpacity);
        } else {
            v->setImage(nullptr);
            v->setHidden(true);
        }
    }
    // Advanced only after the layers are set, as the count is also the index of the frame being
    // shown.
    ++totalFramesPlayed_;
    return frame.baseImagePath;
}

void RecordingAnimation::onAnimationFinished() { hideAllLayerViews(); }
