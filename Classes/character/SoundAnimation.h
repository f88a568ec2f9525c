#pragma once

// One animation of the character: the frame images of a folder of the frame
// store, shown at 10 frames per second in an image view, with an optional
// sound handed to the delegate at a chosen frame.
//
// Timing follows the wall clock (foundation::Clock), not the number of timer
// ticks: frame k of a run (from 1) is due when round(elapsed x 10) + 1
// reaches k. A late tick takes the missed frames without showing them; every
// frame taken, shown or skipped, goes to the session recorder with a time
// correction, so a recorded video shows the frames at their due times.
//
// The frame store: <frame base folder>/<device-family folder>/<name>/, the
// files of type "jpg" (or "png") in file-name order. The folder "listen"
// gives only its first file. Sounds are <storage root>/Sounds/<name>.wav.
//
// Animations are owned through std::shared_ptr (the factories make them so):
// a run keeps its animation alive through its delegate calls, so a delegate
// may drop the animation from inside them.
//
// Threads: everything runs on the main thread except
// doSoundSyncWithTimeInterval(), which the audio thread calls when the player
// reports its start; it touches only the two atomic fields it writes.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "KxMarketing/Utils/PermutationGenerator.h"
#include "platform/foundation/ErrorOr.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

class MemImageCache;
class SoundAnimation;

// What an animation tells its owner. Every operation is optional; only a
// delegate that handles animationPlaySound() (answers true from
// handlesAnimationPlaySound()) is handed sounds.
class SoundAnimationDelegate {
public:
    virtual ~SoundAnimationDelegate() = default;

    virtual bool handlesAnimationPlaySound() const { return false; }
    // Start this sound file now.
    virtual void animationPlaySound(const std::string& soundPath) {}
    // The frame index equals the animation's animationWillPlayFrameNumber.
    virtual void animationWillPlayFrame(SoundAnimation& animation) {}
    // Every frame taken, while SoundAnimation::setCallWillPlayNextFrame(true).
    virtual void animationWillPlayNextFrame(SoundAnimation& animation) {}
    // The animation ended by itself (not when stopped from outside).
    virtual void animationDidFinish(SoundAnimation& animation) {}
};

class SoundAnimation : public std::enable_shared_from_this<SoundAnimation> {
public:
    using Path = std::optional<std::string>;

    // Frame index lists for the index constructors.
    struct FrameIndices {
        std::vector<std::int32_t> indices;
        bool oneBased = false;
    };
    struct FrameRange {
        std::int32_t first = 0;
        std::int32_t last = 0;
    };
    struct InDocs {
        bool value = false;
    };

    static constexpr double kFramesPerSecond = 10.0;
    static constexpr double kFrameInterval = 0.1;
    static constexpr std::int64_t kTabletImageCacheBytes = 104857600;  // 100 MiB
    static constexpr std::int64_t kPhoneImageCacheBytes = 36700160;    // 35 MiB

    // --- class-wide state and the frame store ---------------------------------

    // Makes the application bundle the frame base folder.
    static void initialize();
    static void setAnimationsBasePathOverride(const std::string& folder);
    static std::string animationsBasePath();
    // The high-resolution flag: set once the high-resolution phone folder
    // has been chosen; frames then load at scale 2.
    static bool isRetinaAnimationGraphics();
    static void setCallWillPlayNextFrame(bool on);
    static bool callWillPlayNextFrame();
    static void setDefaultAppID(const std::optional<std::string>& appID);
    static std::string defaultAppID();

    // The rest frame: keeps the path and loads the image (at scale 2 while
    // the high-resolution flag is set).
    static void setAnimationStartImagePath(const std::string& path);
    static std::string animationStartImagePath();
    static ui::ImagePtr animationStartImage();

    // Loads an image file; while the high-resolution flag is set the bitmap
    // is taken at scale 2. `dontUpscale` has no effect.
    static ui::ImagePtr loadImageFromPathRetina(const std::string& path, bool dontUpscale = false);

    // The frame base folder joined with the device-family folder.
    static std::string getAnimationsFolderFullPath(const std::string& appID = {});
    // "AnimationsZibboIpad/", "AnimationsZibbo/" (sets the high-resolution
    // flag) or "AnimationsZibboLow/". The app id is ignored.
    static std::string getAnimationsFolderName(const std::string& appID = {});
    static std::string getAnimationsFolder(const std::string& appID = {});

    // The frame list of a folder of the frame store ("jpg" or "png" files in
    // file-name order; the folder "listen" gives only its first file). Empty
    // for a missing folder. The last two arguments have no effect.
    static std::vector<std::string> getImagesFromFolder(const std::string& folder, const std::string& imageType,
                                                        const std::string& appID = {}, bool useDocsFolder = false);

    // <storage root>/Sounds/<name>.wav; the type and the app id have no effect.
    static std::string getSoundPath(const std::string& name, const std::string& type = {},
                                    const std::string& appID = {});
    static std::string getFolderNameForUncompressedSound();
    // The sound path; for none, the storage folder "Sounds" itself.
    static std::string getPathForUncompressedSound(const std::optional<std::string>& name);
    // One path per element (null for an element that is not text); null in,
    // null out.
    static nlohmann::json getSoundPathsFromNames(const nlohmann::json& names, const std::string& appID = {});
    // <Documents>/<name>.wav
    static std::string getSoundPathInDocuments(const std::string& name);
    // A path of three or more components becomes its last two joined by "/".
    static std::string getShortPath(const std::string& path);
    // Plays the sound file at `path` at once as a system sound: on its own
    // output queue, not through the character's player nor into the session
    // recording. An unplayable file is answered as an error.
    static foundation::ErrorOr<void> systemSoundPlayFile(const std::string& path);

    static std::shared_ptr<SoundAnimation> animationWithFolder(const std::string& folder,
                                                               const nlohmann::json& sounds);
    static std::shared_ptr<SoundAnimation> animationWithFolder(const std::string& folder, std::int32_t fromFrame,
                                                               std::int32_t toFrame, const nlohmann::json& sounds);

    // --- the frame image cache ------------------------------------------------

    // Drops the shared frame cache; the next cached load builds a new one.
    static void clearStaticContent();
    static void enableImageCache(bool on);
    // The frame through the shared cache (key: the frame's folder name
    // followed by its file name), or straight from the file with the cache
    // switched off.
    static ui::ImagePtr loadCachedImageWithPath(const std::string& path);
    // The shared cache, none until the first cached load.
    static MemImageCache* imageCache();
    // The cache's byte cap on this device.
    static std::int64_t imageCacheByteCap();

    // --- creation -------------------------------------------------------------

    // Paused, repeat count 1, nothing else set.
    SoundAnimation();
    // The frames of `folder` (or none when !loadImagesPaths). `sounds` is
    // null (no sound), one name, or an array of names.
    SoundAnimation(const std::string& folder, const nlohmann::json& sounds, bool pngs = false,
                   bool loadImagesPaths = true, const std::string& appID = {});
    SoundAnimation(const std::string& folder, const nlohmann::json& sounds, bool pngs, bool loadImagesPaths,
                   InDocs inDocs);
    // Only the frames at the given indices, in their order (repeats allowed;
    // indices outside the folder's list are left out).
    SoundAnimation(const std::string& folder, const FrameIndices& frames, const nlohmann::json& sounds);
    // The frames first to last inclusive (cut to the folder's list).
    SoundAnimation(const std::string& folder, const FrameRange& range, const nlohmann::json& sounds);

    virtual ~SoundAnimation();
    SoundAnimation(const SoundAnimation&) = delete;
    SoundAnimation& operator=(const SoundAnimation&) = delete;

    // --- running --------------------------------------------------------------

    // Starts a run in `view` (none: frames are taken and recorded but shown
    // nowhere); the first frame is taken at once.
    virtual void play(const ui::ImageViewPtr& view);
    // One tick of the frame timer.
    void playNextFrame(const ui::ImageViewPtr& view);
    virtual void playSound();
    // The sound for this start: none without paths, the next of the shuffled
    // order with usePermutationForSounds, else a random one.
    Path getNextSoundPath();
    // Hands a sound path to the delegate (ignores none).
    void audioQueuePlayFile(const Path& path);
    // The path at the current frame index, none past the end. Subclasses
    // choose differently and may move the index.
    virtual Path nextFramePath();
    ui::ImagePtr loadImageWithPath(const std::string& path);
    void addNewAnimationRecordingImage(const std::string& path);
    void addCurrentFrameToRecording();
    virtual void onAnimationFinished() {}
    // (frames taken - (elapsed x 10 + 1)) / 10: positive ahead of the wall
    // clock, negative late.
    double getTimestampCorrection() const;
    // round(elapsed x 10) + 1, halves away from zero.
    std::int32_t animationTimeFrameNumber() const;
    bool shouldPlayNextFrame(const Path& path);
    void shouldCallWillPlayFrame();
    void setNextFrameIndex();
    void resetCurrentFrame();
    virtual double getSoundSyncFixedCorrection() const;
    // Re-bases the frame clock on `time` (seconds of foundation::Clock) less
    // the fixed correction and ends the wait for the sound. Any thread.
    void doSoundSyncWithTimeInterval(double time);
    // Puts the first frame into the animation's own image view.
    void resetAnimation();
    void loadAllImagesIntoCacheNow();
    void resetFrameNumber() { currentFrame_ = 0; }
    void setNewSounds(const nlohmann::json& soundPaths);
    // Lists of animations tell their members which animation is about to
    // play; only repeating animations care.
    virtual void checkIfBetweenOtherAnimation(const std::shared_ptr<SoundAnimation>& other) {}

    // --- composition (each builds a new frame list) ---------------------------

    // Keeps the first n frames; answers the removed ones.
    std::vector<std::string> deleteAnimationFramesFrom(std::int32_t n);
    void extendAnimationAtBeginningWithFrame(const std::string& path, std::int32_t count);
    void extendAnimationAtEndWithFrame(const std::string& path, std::int32_t count);
    void extendAnimationAtBeginningWithAnimation(const SoundAnimation& other);
    void extendAnimationAtEndWithAnimation(const SoundAnimation& other);
    void extendAnimationAtEndWithReverseAnimation(const SoundAnimation& other);
    // n more copies of frame i inserted at i.
    void extendFrameAtIndex(std::int32_t index, std::int32_t repeatCount);
    // The last n frames appended k times.
    void extendAnimationAtEndWithLastFrames(std::int32_t n, std::int32_t repeat);
    // other's frames [from, to) (never past its end) inserted before own
    // frame `at`; `at` equal to the frame count appends; any other `at`
    // inserts nothing.
    void extendAnimationAtFrame(std::int32_t at, const SoundAnimation& other, std::int32_t fromFrame,
                                std::int32_t toFrame);
    void extendAnimationAtBeginningWithAnimation(const SoundAnimation& other, std::int32_t fromFrame,
                                                 std::int32_t toFrame);
    void extendAnimationAtEndWithAnimation(const SoundAnimation& other, std::int32_t fromFrame,
                                           std::int32_t toFrame);
    // n times: other's frame i inserted before own frame `at`.
    void extendAnimationAtFrameWithAnimationFrame(std::int32_t at, const SoundAnimation& other,
                                                  std::int32_t animationFrame, std::int32_t count);
    // n times: other's frame i inserted before the then last own frame.
    void extendAnimationAtEndWithAnimationFrame(const SoundAnimation& other, std::int32_t animationFrame,
                                                std::int32_t count);

    // --- properties -----------------------------------------------------------

    const nlohmann::json& soundFilenames() const { return soundFilenames_; }
    void setSoundFilenames(const nlohmann::json& names) { soundFilenames_ = names; }
    const nlohmann::json& soundIDs() const { return soundIDs_; }
    const std::string& imagesFolderName() const { return imagesFolderName_; }
    void setImagesFolderName(const std::string& name) { imagesFolderName_ = name; }
    const std::vector<std::string>& images() const { return images_; }
    void setImages(std::vector<std::string> images) { images_ = std::move(images); }
    std::int32_t frameCount() const { return static_cast<std::int32_t>(images_.size()); }
    std::int32_t repeatCount() const { return repeatCount_; }
    void setRepeatCount(std::int32_t v) { repeatCount_ = v; }
    std::int32_t currentFrame() const { return currentFrame_; }
    void setCurrentFrame(std::int32_t v) { currentFrame_ = v; }
    bool animationPaused() const { return animationPaused_; }
    void setAnimationPaused(bool v) { animationPaused_ = v; }
    bool animationFrozen() const { return animationFrozen_; }
    void setAnimationFrozen(bool v) { animationFrozen_ = v; }
    bool animationFinished() const { return animationFinished_; }
    std::shared_ptr<SoundAnimationDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<SoundAnimationDelegate> d) { delegate_ = std::move(d); }
    ui::ImageViewPtr imageView() const { return imageView_; }
    void setImageView(ui::ImageViewPtr view) { imageView_ = std::move(view); }
    std::int32_t soundFrameStart() const { return soundFrameStart_; }
    void setSoundFrameStart(std::int32_t v) { soundFrameStart_ = v; }
    bool isCachedAnimation() const { return isCachedAnimation_; }
    void setIsCachedAnimation(bool v) { isCachedAnimation_ = v; }
    bool loadPngImages() const { return loadPngImages_; }
    std::int32_t layerIndex() const { return layerIndex_; }
    void setLayerIndex(std::int32_t v) { layerIndex_ = v; }
    ui::ImageViewPtr layerView() const { return layerView_.lock(); }
    double animationStartTime() const { return animationStartTime_.load(); }
    std::int32_t animationFrameCount() const { return animationFrameCount_; }
    bool waitForSoundSync() const { return waitForSoundSync_; }
    void setWaitForSoundSync(bool v) { waitForSoundSync_ = v; }
    bool waitingForSoundSync() const { return waitingForSoundSync_.load(); }
    void setWaitingForSoundSync(bool v) { waitingForSoundSync_ = v; }
    bool usePermutationForSounds() const { return usePermutationForSounds_; }
    void setUsePermutationForSounds(bool v) { usePermutationForSounds_ = v; }
    bool doNotRecord() const { return doNotRecord_; }
    void setDoNotRecord(bool v) { doNotRecord_ = v; }
    bool canListen() const { return canListen_; }
    void setCanListen(bool v) { canListen_ = v; }
    bool isListeningAnimationMultiframe() const { return isListeningAnimationMultiframe_; }
    void setIsListeningAnimationMultiframe(bool v) { isListeningAnimationMultiframe_ = v; }
    std::int32_t animationStartFrame() const { return animationStartFrame_; }
    void setAnimationStartFrame(std::int32_t v) { animationStartFrame_ = v; }
    std::int32_t stopAtFrame() const { return stopAtFrame_; }
    void setStopAtFrame(std::int32_t v) { stopAtFrame_ = v; }
    std::int32_t tag() const { return tag_; }
    void setTag(std::int32_t v) { tag_ = v; }
    std::int32_t animationWillPlayFrameNumber() const { return animationWillPlayFrameNumber_; }
    void setAnimationWillPlayFrameNumber(std::int32_t v) { animationWillPlayFrameNumber_ = v; }
    bool useDocsFolder() const { return useDocsFolder_; }
    void setUseDocsFolder(bool v) { useDocsFolder_ = v; }
    bool continueFromCurrentFrame() const { return continueFromCurrentFrame_; }
    void setContinueFromCurrentFrame(bool v) { continueFromCurrentFrame_ = v; }
    bool playCurrentFrame() const { return playCurrentFrame_; }
    void setPlayCurrentFrame(bool v) { playCurrentFrame_ = v; }
    bool recordWithSize() const { return recordWithSize_; }
    void setRecordWithSize(bool v) { recordWithSize_ = v; }
    // Whether a run's frame timer is live.
    bool isTimerRunning() const;

protected:
    // The frame at `index`, none outside the list.
    Path frameAt(std::int32_t index) const;

    nlohmann::json soundFilenames_;               // null: no sound
    nlohmann::json soundIDs_;                     // paths, null markers
    std::string imagesFolderName_;
    std::vector<std::string> images_;
    std::int32_t repeatCount_ = 1;
    std::int32_t repeatCountCurrent_ = 0;
    std::int32_t currentFrame_ = 0;
    bool animationPaused_ = true;
    bool animationFrozen_ = false;
    bool animationStart_ = false;
    bool animationFinished_ = false;
    std::weak_ptr<SoundAnimationDelegate> delegate_;
    foundation::RunLoop::TimerId timer_ = 0;
    ui::ImageViewPtr imageView_;
    std::int32_t soundFrameStart_ = 0;
    bool isCachedAnimation_ = false;
    bool loadPngImages_ = false;
    std::int32_t layerIndex_ = 0;
    std::weak_ptr<ui::ImageView> layerView_;
    std::atomic<double> animationStartTime_{0.0};
    std::int32_t animationFrameCount_ = 0;
    bool waitForSoundSync_ = false;
    std::atomic<bool> waitingForSoundSync_{false};
    bool usePermutationForSounds_ = false;
    std::unique_ptr<PermutationGenerator<nlohmann::json>> permutationForSounds_;
    bool doNotRecord_ = false;
    bool canListen_ = false;
    bool isListeningAnimationMultiframe_ = false;
    std::int32_t animationStartFrame_ = 0;
    std::int32_t stopAtFrame_ = 0;
    std::int32_t tag_ = 0;
    std::int32_t animationWillPlayFrameNumber_ = 0;
    bool useDocsFolder_ = false;
    bool continueFromCurrentFrame_ = false;
    bool playCurrentFrame_ = false;
    bool recordWithSize_ = false;

private:
    void setSounds(const nlohmann::json& sounds, const std::string& appID);
    void endRun();
    void invalidateTimer();
};

using SoundAnimationPtr = std::shared_ptr<SoundAnimation>;
