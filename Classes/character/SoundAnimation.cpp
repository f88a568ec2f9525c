/*
 * Plays a folder of still images as an animation with sound and copies its frames into the session
 * recording. Constructors turn folder and sound names into path lists; play() resets the run,
 * starts a repeating timer and makes the first tick itself. Each tick in playNextFrame() compares
 * the frames played with those due by the clock, steps through late ones and shows at most one.
 * Subclasses steer the order through nextFramePath(). A finished run goes through endRun(), which
 * informs the delegate. Class-wide settings and the image cache live in the app context.
 */
#include "Classes/character/SoundAnimation.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <mutex>

#include "Classes/character/MemImageCache.h"
#include "Classes/character/Random32.h"
#include "Classes/recording/AnimRecording.h"
#include "KxMarketing/Analytics/KxAnalitics.h"
#include "KxMarketing/Utils/KxStorageUtil.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "platform/audio/SystemSound.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/DeviceProfile.h"

namespace fs = std::filesystem;

namespace {

// Class-wide state, per app context; main thread.
struct ClassState {
    std::string basePath;
    // Kept apart from the path so that an override with an empty path still counts as set.
    bool basePathSet = false;
    // Switched on by getAnimationsFolder() on a retina phone; images loaded before that lookup
    // keep the scale they came with.
    bool highResolution = false;
    bool callWillPlayNextFrame = false;
    std::string defaultAppID;
    bool imageCacheEnabled = true;
    // Null until the first cached load, and again after clearStaticContent().
    std::unique_ptr<MemImageCache> cache;
    std::string startImagePath;
    ui::ImagePtr startImage;
};

ClassState& state() { return foundation::Context::current().object<ClassState>(); }

constexpr const char* kListenFolder = "listen";
constexpr const char* kSoundsFolder = "Sounds";

bool isTallScreen() {
    const auto& p = foundation::DeviceProfile::current();
    return std::max(p.screenWidth, p.screenHeight) == 568;
}

// The sound list from the constructor's argument: one name, an array, or
// null (no sound).
nlohmann::json soundNamesFrom(const nlohmann::json& sounds) {
    // Null is kept instead of an empty array, because playSound() tests for it.
    if (sounds.is_null()) return nullptr;
    if (sounds.is_array()) return sounds;
    return nlohmann::json::array({sounds});
}

}  // namespace

// --- class-wide state -----------------------------------------------------------

void SoundAnimation::initialize() {
    state().basePath = foundation::AppHome::resources().string();
    state().basePathSet = true;
}

void SoundAnimation::setAnimationsBasePathOverride(const std::string& folder) {
    state().basePath = folder;
    state().basePathSet = true;
}

std::string SoundAnimation::animationsBasePath() {
    // An override made earlier has set the flag, so the default does not replace it.
    if (!state().basePathSet) initialize();
    return state().basePath;
}

bool SoundAnimation::isRetinaAnimationGraphics() { return state().highResolution; }

void SoundAnimation::setCallWillPlayNextFrame(bool on) { state().callWillPlayNextFrame = on; }

bool SoundAnimation::callWillPlayNextFrame() { return state().callWillPlayNextFrame; }

void SoundAnimation::setDefaultAppID(const std::optional<std::string>& appID) {
    state().defaultAppID = appID.value_or("");
}

std::string SoundAnimation::defaultAppID() { return state().defaultAppID; }

void SoundAnimation::setAnimationStartImagePath(const std::string& path) {
    state().startImagePath = path;
    ui::ImagePtr image = ui::Image::withContentsOfFile(path);
    // Only an image of scale 1 is changed here, whereas loadImageFromPathRetina() changes any
    // scale other than 2.
    if (image && state().highResolution && image->scale() == 1.0) image = image->withScale(2.0);
    state().startImage = image;
}

std::string SoundAnimation::animationStartImagePath() { return state().startImagePath; }

ui::ImagePtr SoundAnimation::animationStartImage() { return state().startImage; }

ui::ImagePtr SoundAnimation::loadImageFromPathRetina(const std::string& path, bool) {
    ui::ImagePtr image = ui::Image::withContentsOfFile(path);
    if (image && state().highResolution && image->scale() != 2.0) image = image->withScale(2.0);
    return image;
}

std::string SoundAnimation::getAnimationsFolderFullPath(const std::string& appID) {
    return (fs::path(animationsBasePath()) / getAnimationsFolder(appID)).string();
}

std::string SoundAnimation::getAnimationsFolderName(const std::string& appID) { return getAnimationsFolder(appID); }

std::string SoundAnimation::getAnimationsFolder(const std::string&) {
    if (foundation::DeviceProfile::current().isTablet()) return "AnimationsZibboIpad/";
    if (KxUtils::isRetinaDisplay()) {
        // A lookup with a side effect: from here on the loaders give images scale 2. Tablets
        // return earlier and leave the flag alone.
        state().highResolution = true;
        return "AnimationsZibbo/";
    }
    return "AnimationsZibboLow/";
}

std::vector<std::string> SoundAnimation::getImagesFromFolder(const std::string& folder,
                                                             const std::string& imageType, const std::string& appID,
                                                             bool) {
    const fs::path dir = fs::path(getAnimationsFolderFullPath(appID)) / folder;
    const std::string extension = "." + imageType;
    std::vector<std::string> paths;
    std::error_code ec;
    // Errors go into ec instead of being thrown, so a missing folder gives an empty list.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        // The comparison is case-sensitive: "a.PNG" is not found when "png" is asked for.
        if (it->path().extension() != extension) continue;
        paths.push_back(it->path().string());
    }
    // Folder listings come in no particular order here: file-name order.
    std::sort(paths.begin(), paths.end(),
              [](const std::string& a, const std::string& b) {
                  // Names are compared as text, so "10.png" comes before "9.png"; frame numbers
                  // need leading zeros to play in order.
                  return fs::path(a).filename().string() < fs::path(b).filename().string();
              });
    // The listen animation is cut down to its first image.
    if (folder == kListenFolder && paths.size() > 1) paths.resize(1);
    return paths;
}

std::string SoundAnimation::getSoundPath(const std::string& name, const std::string&, const std::string&) {
    return getPathForUncompressedSound(name);
}

std::string SoundAnimation::getFolderNameForUncompressedSound() { return kSoundsFolder; }

// Without a name the answer is the sounds folder itself.
std::string SoundAnimation::getPathForUncompressedSound(const std::optional<std::string>& name) {
    const fs::path folder = KxStorageUtil::storegePath(getFolderNameForUncompressedSound());
    if (!name) return folder.string();
    return (folder / (*name + ".wav")).string();
}

// A name that is not a string becomes null instead of being dropped, so the positions match those
// of the names. When such an entry is chosen, no sound plays.
nlohmann::json SoundAnimation::getSoundPathsFromNames(const nlohmann::json& names, const std::string& appID) {
    if (!names.is_array()) return nullptr;
    nlohmann::json paths = nlohmann::json::array();
    for (const auto& name : names) {
        if (name.is_string()) paths.push_back(getSoundPath(name.get<std::string>(), "wav", appID));
        else paths.push_back(nullptr);
    }
    return paths;
}

std::string SoundAnimation::getSoundPathInDocuments(const std::string& name) {
    return (foundation::AppHome::documents() / (name + ".wav")).string();
}

foundation::ErrorOr<void> SoundAnimation::systemSoundPlayFile(const std::string& path) {
    return audio::SystemSound::playFile(path);
}

// Keeps the last folder and the file name: "/a/b/c.png" gives "b/c.png". Paths of fewer than three
// parts come back unchanged.
std::string SoundAnimation::getShortPath(const std::string& path) {
    fs::path p(path);
    std::vector<std::string> parts;
    for (const auto& c : p) parts.push_back(c.string());
    if (parts.size() < 3) return path;
    return parts[parts.size() - 2] + "/" + parts.back();
}

std::shared_ptr<SoundAnimation> SoundAnimation::animationWithFolder(const std::string& folder,
                                                                    const nlohmann::json& sounds) {
    return std::make_shared<SoundAnimation>(folder, sounds);
}

std::shared_ptr<SoundAnimation> SoundAnimation::animationWithFolder(const std::string& folder,
                                                                    std::int32_t fromFrame, std::int32_t toFrame,
                                                                    const nlohmann::json& sounds) {
    return std::make_shared<SoundAnimation>(folder, FrameRange{fromFrame, toFrame}, sounds);
}

// --- the frame image cache ------------------------------------------------------

void SoundAnimation::clearStaticContent() { state().cache.reset(); }

// Switching the cache off makes loads bypass it but does not empty it.
void SoundAnimation::enableImageCache(bool on) { state().imageCacheEnabled = on; }

MemImageCache* SoundAnimation::imageCache() { return state().cache.get(); }

std::int64_t SoundAnimation::imageCacheByteCap() {
    return foundation::DeviceProfile::current().isTablet() ? kTabletImageCacheBytes : kPhoneImageCacheBytes;
}

ui::ImagePtr SoundAnimation::loadCachedImageWithPath(const std::string& path) {
    if (!state().imageCacheEnabled) return loadImageFromPathRetina(path);
    const fs::path p(path);
    // The key is the folder name followed directly by the file name, so ".../listen/001.png" gives
    // "listen001.png". The path above the folder plays no part, so the two names together have to
    // identify the image.
    const std::string key = p.parent_path().filename().string() + p.filename().string();
    // The byte limit is read when the cache is created.
    if (!state().cache) state().cache = std::make_unique<MemImageCache>(imageCacheByteCap());
    if (ui::ImagePtr hit = state().cache->getImage(key)) return hit;
    ui::ImagePtr image = loadImageFromPathRetina(path);
    state().cache->addImage(image, key);
    return image;
}

// --- creation -------------------------------------------------------------------

SoundAnimation::SoundAnimation() = default;

SoundAnimation::SoundAnimation(const std::string& folder, const nlohmann::json& sounds, bool pngs,
                               bool loadImagesPaths, const std::string& appID) {
    loadPngImages_ = pngs;
    // Without loadImagesPaths the frame list stays empty until images are set in another way.
    if (loadImagesPaths) images_ = getImagesFromFolder(folder, pngs ? "png" : "jpg", appID);
    setSounds(sounds, appID);
    imagesFolderName_ = folder;
}

SoundAnimation::SoundAnimation(const std::string& folder, const nlohmann::json& sounds, bool pngs,
                               bool loadImagesPaths, InDocs inDocs)
    : SoundAnimation(folder, sounds, pngs, loadImagesPaths, std::string()) {
    // Stored after the delegated constructor has listed the images, so it has no influence on
    // where they were looked for.
    useDocsFolder_ = inDocs.value;
}

// The frames are taken in the order of the indices, and repeated indices repeat the frame. Indices
// outside the folder's list are dropped. One-based {1, 3} picks the first and third images.
SoundAnimation::SoundAnimation(const std::string& folder, const FrameIndices& frames, const nlohmann::json& sounds)
    : SoundAnimation(folder, sounds) {
    std::vector<std::string> chosen;
    chosen.reserve(frames.indices.size());
    for (std::int32_t index : frames.indices) {
        // Widened first, so that subtracting 1 from the smallest 32-bit index cannot overflow.
        const std::int64_t i = static_cast<std::int64_t>(index) - (frames.oneBased ? 1 : 0);
        if (i >= 0 && i < static_cast<std::int64_t>(images_.size())) chosen.push_back(images_[static_cast<std::size_t>(i)]);
    }
    images_ = std::move(chosen);
}

// Both ends belong to the range: 2 to 4 gives three frames. Ends beyond the list are cut, so 8 to
// 20 of ten frames gives the last two, and a reversed range gives none.
SoundAnimation::SoundAnimation(const std::string& folder, const FrameRange& range, const nlohmann::json& sounds)
    : SoundAnimation(folder, sounds) {
    const std::int64_t n = static_cast<std::int64_t>(images_.size());
    const std::int64_t first = std::max<std::int64_t>(range.first, 0);
    const std::int64_t last = std::min<std::int64_t>(range.last, n - 1);
    std::vector<std::string> chosen;
    for (std::int64_t i = first; i <= last; ++i) chosen.push_back(images_[static_cast<std::size_t>(i)]);
    images_ = std::move(chosen);
}

SoundAnimation::~SoundAnimation() { invalidateTimer(); }

void SoundAnimation::setSounds(const nlohmann::json& sounds, const std::string& appID) {
    soundFilenames_ = soundNamesFrom(sounds);
    soundIDs_ = getSoundPathsFromNames(soundFilenames_, appID);
}

// --- running --------------------------------------------------------------------

void SoundAnimation::invalidateTimer() {
    // Zero stands for no timer, which makes repeated calls harmless.
    if (timer_ != 0) {
        foundation::RunLoop::main().invalidate(timer_);
        timer_ = 0;
    }
}

bool SoundAnimation::isTimerRunning() const {
    return timer_ != 0 && foundation::RunLoop::main().isValid(timer_);
}

void SoundAnimation::play(const ui::ImageViewPtr& view) {
    // The first tick runs in here and may end the run, whose delegate may
    // let go of the animation before the start is reported.
    auto keepAlive = weak_from_this().lock();
    layerView_ = view;
    repeatCountCurrent_ = repeatCount_;
    resetCurrentFrame();
    animationPaused_ = false;
    animationStart_ = true;
    animationFinished_ = false;
    waitingForSoundSync_ = false;
    // The clock and the frame count have to be reset before the first tick. At elapsed time 0 one
    // frame is due and none is counted, so the first frame appears at once.
    animationStartTime_ = foundation::Clock::now();
    animationFrameCount_ = 0;

    // A press during a run drops the old timer first; otherwise two timers would drive the same
    // animation.
    invalidateTimer();
    // The timer holds the view like a timer's user information; the
    // destructor invalidates the timer, so `this` never outlives it there.
    timer_ = foundation::RunLoop::main().scheduleTimer(
        kFrameInterval, true, [this, view] { playNextFrame(view); }, this);
    playNextFrame(view);
    KxAnalitics::animStartEvent(imagesFolderName_);
}

// The run is fully closed before anyone is told. A delegate may call play() from its callback, and
// pausing or stopping the timer after that would end the new run.
void SoundAnimation::endRun() {
    invalidateTimer();
    animationPaused_ = true;
    KxAnalitics::animFinishedEvent(imagesFolderName_);
    onAnimationFinished();
    if (auto d = delegate()) d->animationDidFinish(*this);
}

void SoundAnimation::playNextFrame(const ui::ImageViewPtr& view) {
    // Delegates may let go of the animation from inside their calls.
    auto keepAlive = weak_from_this().lock();
    // Each turn plays one frame. With 3 frames counted and 6 due, the fourth and fifth go through
    // their sounds, delegate calls and recording without being shown, and the sixth is put on
    // screen.
    for (;;) {
        // Pausing stops the timer, so going on needs a new start. Freezing or waiting for sound
        // only skips the tick, and the timer stays ready to continue.
        if (animationPaused_) {
            invalidateTimer();
            return;
        }
        if (animationFrozen_ || waitingForSoundSync_) return;
        // Read again on every turn, because the calls made for a late frame take time themselves.
        const std::int32_t due = animationTimeFrameNumber();
        if (animationFrameCount_ >= due) return;
        // The end is noticed when the next frame falls due, which leaves the last image up for its
        // full time. stopAtFrame_ is compared with the frame about to play: with 5, frame 4 is the
        // last one shown.
        if (animationFinished_ || (stopAtFrame_ >= 1 && stopAtFrame_ == currentFrame_)) {
            endRun();
            return;
        }
        // Tested before nextFramePath(), which in a subclass may move currentFrame_ and start its
        // own sounds.
        if (currentFrame_ == soundFrameStart_) playSound();
        const Path path = nextFramePath();
        shouldCallWillPlayFrame();
        // The path has been taken already, and shouldPlayNextFrame() relies on the index having
        // moved on.
        setNextFrameIndex();
        const bool more = shouldPlayNextFrame(path);
        ++animationFrameCount_;
        // A one-frame animation is put on screen once per run.
        const bool show = path.has_value() && (animationStart_ || images_.size() > 1);
        if (!more) animationFinished_ = true;
        animationStart_ = false;

        if (animationFrameCount_ < due) {
            // Late: this frame is skipped, but recorded.
            if (path) addNewAnimationRecordingImage(*path);
            continue;
        }
        // The increment alone can only reach due. Being past it means that a call during this turn
        // changed the count, as a restart by a delegate can.
        if (animationFrameCount_ > due) return;
        if (show) {
            ui::ImagePtr image = loadImageWithPath(*path);
            // Without a view the frame is still loaded and recorded.
            if (view) view->setImage(image);
            addNewAnimationRecordingImage(*path);
        }
        return;
    }
}

void SoundAnimation::playSound() {
    if (soundFilenames_.is_null()) return;
    audioQueuePlayFile(getNextSoundPath());
}

SoundAnimation::Path SoundAnimation::getNextSoundPath() {
    if (!soundIDs_.is_array() || soundIDs_.empty()) return std::nullopt;
    nlohmann::json chosen;
    if (usePermutationForSounds_) {
        // Built on first use from the paths of that moment; setNewSounds() discards it so that the
        // new paths are picked up.
        if (!permutationForSounds_) {
            std::vector<nlohmann::json> paths(soundIDs_.begin(), soundIDs_.end());
            permutationForSounds_ = std::make_unique<PermutationGenerator<nlohmann::json>>(std::move(paths));
        }
        chosen = permutationForSounds_->nextObject();
    } else {
        chosen = soundIDs_[random32() % soundIDs_.size()];
    }
    if (!chosen.is_string()) return std::nullopt;
    return chosen.get<std::string>();
}

void SoundAnimation::audioQueuePlayFile(const Path& path) {
    if (!path) return;
    auto d = delegate();
    // Checked before the sync flags change: without a delegate to play the sound, the run would
    // otherwise wait for a sync that is not coming.
    if (!d || !d->handlesAnimationPlaySound()) return;
    if (waitForSoundSync_) {
        // The request holds for one sound. The waiting flag is raised before the delegate is
        // called, so a sync made from inside that call can clear it.
        waitForSoundSync_ = false;
        waitingForSoundSync_ = true;
    }
    d->animationPlaySound(*path);
}

// An index outside the list gives no path, which shouldPlayNextFrame() treats as the end of a
// pass.
SoundAnimation::Path SoundAnimation::frameAt(std::int32_t index) const {
    if (index < 0 || index >= frameCount()) return std::nullopt;
    return images_[static_cast<std::size_t>(index)];
}

SoundAnimation::Path SoundAnimation::nextFramePath() { return frameAt(currentFrame_); }

ui::ImagePtr SoundAnimation::loadImageWithPath(const std::string& path) {
    return isCachedAnimation_ ? loadCachedImageWithPath(path) : loadImageFromPathRetina(path);
}

void SoundAnimation::addNewAnimationRecordingImage(const std::string& path) {
    if (imagesFolderName_ == kListenFolder || doNotRecord_) return;
    const double correction = getTimestampCorrection();
    auto recording = AnimRecording::sharedRecording();
    // Layers of 0 and below are recorded by path and time alone, while higher layers add their
    // position and, if asked for, their size.
    if (layerIndex_ <= 0) {
        recording->addImage(path, correction);
        return;
    }
    AnimPoint position;
    AnimSize size;
    if (auto v = layerView()) {
        const ui::Rect frame = v->frame();
        position = {static_cast<float>(frame.x()), static_cast<float>(frame.y())};
        if (recordWithSize_) size = {static_cast<float>(frame.width()), static_cast<float>(frame.height())};
    }
    if (!foundation::DeviceProfile::current().isTablet()) {
        // The recorded position is shifted on phones: y = 100 becomes 68 on the 568-point screen
        // and 132 on other retina phones.
        if (isTallScreen()) position.y -= 32.0f;
        else if (KxUtils::isRetinaDisplay()) position.y += 32.0f;
    }
    recording->addImage(path, layerIndex_, position, 1.0f, correction, size);
}

void SoundAnimation::addCurrentFrameToRecording() {
    // In subclasses nextFramePath() can jump or start a sound, so this call may do more than
    // record.
    if (Path path = nextFramePath()) addNewAnimationRecordingImage(*path);
}

// The distance in seconds between a frame's own place and the present. When 6.4 frame times are
// reached, frame 6 is moved back by 0.4 of a frame and a skipped frame 4 by 2.4, so late frames
// are spread out in the recording instead of sharing one moment.
double SoundAnimation::getTimestampCorrection() const {
    const double elapsed = foundation::Clock::now() - animationStartTime_.load();
    return (animationFrameCount_ - (elapsed * kFramesPerSecond + 1.0)) / kFramesPerSecond;
}

// Counts the frames due so far, starting at 1. Rounding makes a frame due half a frame time early:
// after 2.6 frame times the result is 3 + 1 = 4.
std::int32_t SoundAnimation::animationTimeFrameNumber() const {
    const double elapsed = foundation::Clock::now() - animationStartTime_.load();
    const double frames = std::round(elapsed * kFramesPerSecond) + 1.0;
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    // Handled before the clamp, which cannot order NaN; the clamp then keeps the cast within the
    // range of the integer, outside which it would be undefined.
    if (std::isnan(frames)) return 0;
    return static_cast<std::int32_t>(std::clamp(frames, lo, hi));
}

// Runs after the index has moved: with ten frames, playing frame 9 leaves 10, so the index returns
// to 0. The run then goes on only if repeatCount_ is 0. A missing path is treated the same way.
bool SoundAnimation::shouldPlayNextFrame(const Path& path) {
    if (currentFrame_ != frameCount() && path) return true;
    currentFrame_ = 0;
    return repeatCount_ == 0;
}

void SoundAnimation::shouldCallWillPlayFrame() {
    auto d = delegate();
    if (!d) return;
    // Zero means no announcement is wanted, so frame 0 cannot be announced this way.
    if (animationWillPlayFrameNumber_ != 0 && animationWillPlayFrameNumber_ == currentFrame_)
        d->animationWillPlayFrame(*this);
    if (state().callWillPlayNextFrame) d->animationWillPlayNextFrame(*this);
}

void SoundAnimation::setNextFrameIndex() {
    // While playCurrentFrame_ is set the index stands still and the same frame is played again.
    if (!playCurrentFrame_) ++currentFrame_;
}

// Chooses where a new run begins. A request to continue is used up here and goes on with the frame
// after the current one; a held frame stays; otherwise the start frame is taken.
void SoundAnimation::resetCurrentFrame() {
    if (continueFromCurrentFrame_) {
        continueFromCurrentFrame_ = false;
        ++currentFrame_;
    } else if (!playCurrentFrame_) {
        currentFrame_ = animationStartFrame_;
    }
}

double SoundAnimation::getSoundSyncFixedCorrection() const { return static_cast<double>(0.1f); }

void SoundAnimation::doSoundSyncWithTimeInterval(double time) {
    const double start = animationStartTime_.load();
    // This comes to time minus the correction: a start of 10.0 and a sync at 10.5 give about 10.4.
    // The wait for the sound is thereby not counted as lateness. The new start is stored before
    // the flag drops, so a tick that sees the flag down finds the right clock.
    animationStartTime_ = start + (time - start) - getSoundSyncFixedCorrection();
    waitingForSoundSync_ = false;
}

void SoundAnimation::resetAnimation() {
    if (!imageView_ || images_.empty()) return;
    imageView_->setImage(loadImageWithPath(images_.front()));
}

void SoundAnimation::loadAllImagesIntoCacheNow() {
    if (!isCachedAnimation_) return;
    // Loading the images for their effect on the cache spares the first run the file reads.
    for (const auto& path : images_) loadCachedImageWithPath(path);
}

// Takes finished paths, not names. soundFilenames_ is left alone, so an animation created without
// sounds stays silent in playSound().
void SoundAnimation::setNewSounds(const nlohmann::json& soundPaths) {
    soundIDs_ = soundPaths;
    permutationForSounds_.reset();
}

// --- composition ----------------------------------------------------------------

namespace {

// The end is exclusive, unlike in FrameRange: 2 to 4 gives two frames. Both ends are cut to the
// list, and a reversed range gives none.
std::vector<std::string> framesBetween(const std::vector<std::string>& list, std::int64_t from, std::int64_t to) {
    std::vector<std::string> out;
    const std::int64_t n = static_cast<std::int64_t>(list.size());
    from = std::max<std::int64_t>(from, 0);
    to = std::min<std::int64_t>(to, n);
    for (std::int64_t i = from; i < to; ++i) out.push_back(list[static_cast<std::size_t>(i)]);
    return out;
}

}  // namespace

// Keeps the first n frames and hands back the rest: 7 of ten leaves 0 to 6 and returns three. A
// negative n removes the whole list.
std::vector<std::string> SoundAnimation::deleteAnimationFramesFrom(std::int32_t n) {
    const std::size_t keep = static_cast<std::size_t>(std::clamp<std::int64_t>(n, 0, frameCount()));
    std::vector<std::string> kept(images_.begin(), images_.begin() + static_cast<std::ptrdiff_t>(keep));
    std::vector<std::string> removed(images_.begin() + static_cast<std::ptrdiff_t>(keep), images_.end());
    setImages(std::move(kept));
    return removed;
}

void SoundAnimation::extendAnimationAtBeginningWithFrame(const std::string& path, std::int32_t count) {
    // A negative count adds nothing; unclamped, it would turn into a huge size.
    std::vector<std::string> list(static_cast<std::size_t>(std::max(count, 0)), path);
    list.insert(list.end(), images_.begin(), images_.end());
    setImages(std::move(list));
}

void SoundAnimation::extendAnimationAtEndWithFrame(const std::string& path, std::int32_t count) {
    std::vector<std::string> list = images_;
    list.insert(list.end(), static_cast<std::size_t>(std::max(count, 0)), path);
    setImages(std::move(list));
}

void SoundAnimation::extendAnimationAtBeginningWithAnimation(const SoundAnimation& other) {
    // Built as a separate copy, so an animation can also be joined to itself.
    std::vector<std::string> list = other.images_;
    list.insert(list.end(), images_.begin(), images_.end());
    setImages(std::move(list));
}

void SoundAnimation::extendAnimationAtEndWithAnimation(const SoundAnimation& other) {
    std::vector<std::string> list = images_;
    list.insert(list.end(), other.images_.begin(), other.images_.end());
    setImages(std::move(list));
}

// The frame at the turn is not merged: A B C extended with its own reverse gives A B C C B A.
void SoundAnimation::extendAnimationAtEndWithReverseAnimation(const SoundAnimation& other) {
    std::vector<std::string> list = images_;
    list.insert(list.end(), other.images_.rbegin(), other.images_.rend());
    setImages(std::move(list));
}

// The count is of extra copies: index 1 of A B C with 2 gives A B B B C.
void SoundAnimation::extendFrameAtIndex(std::int32_t index, std::int32_t repeatCount) {
    if (index < 0 || index >= frameCount()) return;
    std::vector<std::string> list = images_;
    const std::string frame = list[static_cast<std::size_t>(index)];
    list.insert(list.begin() + index, static_cast<std::size_t>(std::max(repeatCount, 0)), frame);
    setImages(std::move(list));
}

void SoundAnimation::extendAnimationAtEndWithLastFrames(std::int32_t n, std::int32_t repeat) {
    const std::int64_t count = frameCount();
    // Taken once before the loop, so each round adds the same frames: A B C with n = 2 and repeat
    // = 2 gives A B C B C B C.
    const std::vector<std::string> last = framesBetween(images_, count - std::clamp<std::int64_t>(n, 0, count), count);
    std::vector<std::string> list = images_;
    for (std::int32_t k = 0; k < repeat; ++k) list.insert(list.end(), last.begin(), last.end());
    setImages(std::move(list));
}

void SoundAnimation::extendAnimationAtFrame(std::int32_t at, const SoundAnimation& other, std::int32_t fromFrame,
                                            std::int32_t toFrame) {
    const std::vector<std::string> part = framesBetween(other.images_, fromFrame, toFrame);
    // A position equal to the frame count is allowed and appends, which the variant for the end
    // relies on.
    if (at < 0 || at > frameCount()) return;
    std::vector<std::string> list = images_;
    list.insert(list.begin() + at, part.begin(), part.end());
    setImages(std::move(list));
}

void SoundAnimation::extendAnimationAtBeginningWithAnimation(const SoundAnimation& other, std::int32_t fromFrame,
                                                             std::int32_t toFrame) {
    extendAnimationAtFrame(0, other, fromFrame, toFrame);
}

void SoundAnimation::extendAnimationAtEndWithAnimation(const SoundAnimation& other, std::int32_t fromFrame,
                                                       std::int32_t toFrame) {
    extendAnimationAtFrame(frameCount(), other, fromFrame, toFrame);
}

void SoundAnimation::extendAnimationAtFrameWithAnimationFrame(std::int32_t at, const SoundAnimation& other,
                                                              std::int32_t animationFrame, std::int32_t count) {
    const Path frame = other.frameAt(animationFrame);
    // A source frame outside the other animation leaves this one unchanged, as does a position
    // outside the list.
    if (!frame || at < 0 || at > frameCount()) return;
    std::vector<std::string> list = images_;
    list.insert(list.begin() + at, static_cast<std::size_t>(std::max(count, 0)), *frame);
    setImages(std::move(list));
}

void SoundAnimation::extendAnimationAtEndWithAnimationFrame(const SoundAnimation& other, std::int32_t animationFrame,
                                                            std::int32_t count) {
    const Path frame = other.frameAt(animationFrame);
    if (!frame) return;
    std::vector<std::string> list = images_;
    for (std::int32_t k = 0; k < count; ++k) {
        // The copies go in before the last frame, which stays last: A B C with two copies of X
        // gives A B X X C. An empty list simply receives the copies.
        const std::size_t at = list.empty() ? 0 : list.size() - 1;
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), *frame);
    }
    setImages(std::move(list));
}
