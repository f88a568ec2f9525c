#pragma once

// Plays a stopped recording back on screen: the base frames in the animation
// engine's image view and every overlay layer in an image view of its own on
// top, at 10 frames per second in step with the recording's audio, which the
// player reads from the same recorder in its playback format (44100 Hz, see
// AQPlayer::setupWithReplaySource). The layer views and the frames both come
// from the recorder the animation was given, and the frames fill the
// animation's own frame list, which is what the engine plays.
//
// Main thread only (the engine's timer and the playback screen).

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Classes/character/SoundAnimation.h"
#include "Classes/recording/AnimRecording.h"
#include "platform/ui/ImageView.h"

class RecordingAnimation : public SoundAnimation {
public:
    static constexpr const char* kImagesFolderName = "Purrvo_Recording";
    // Older device models start their sound later.
    static constexpr double kOlderDeviceExtraCorrection = 0.2;

    // initWithRecording: repeat count 1, the folder name reported to the
    // analytics, and the sound-sync correction for this device model.
    explicit RecordingAnimation(std::shared_ptr<AnimRecording> recording);

    // Restarts from frame 0 in `view` with fresh layer views, one per layer
    // of the recording, stacked in layer order.
    void play(const ui::ImageViewPtr& view) override;
    // The next built frame's base image (its overlays put on their views
    // first), none once the recording has been played out.
    Path nextFramePath() override;
    // Hides and removes the layer views.
    void onAnimationFinished() override;
    double getSoundSyncFixedCorrection() const override { return soundSyncFixedCorrection_; }

    // The layer's view; a missing one is created hidden on top of the base
    // view's subviews.
    ui::ImageViewPtr getImageViewForLayerImage(const std::string& layerKey);
    void hideAllLayerViews();
    // hideAllLayerViews and every other subview of the base view removed.
    void subLayersCleanup();

    std::shared_ptr<AnimRecording> animRecording() const { return animRecording_; }
    void setAnimRecording(std::shared_ptr<AnimRecording> recording) { animRecording_ = std::move(recording); }
    std::int32_t totalFramesPlayed() const { return totalFramesPlayed_; }
    const std::map<std::string, ui::ImageViewPtr>& layerViews() const { return layerViews_; }

    // Where an overlay at `position` of `imageSize` points is shown in the
    // base view on this device.
    static ui::Rect overlayRect(AnimPoint position, ui::Size imageSize);

private:
    std::shared_ptr<AnimRecording> animRecording_;
    std::int32_t totalFramesPlayed_ = 0;
    std::map<std::string, ui::ImageViewPtr> layerViews_;
    std::weak_ptr<ui::ImageView> baseImgView_;
    double soundSyncFixedCorrection_ = 0.0;
    std::vector<AnimLayeredImage> frames_;  // the recorder's built frames at play()
};
