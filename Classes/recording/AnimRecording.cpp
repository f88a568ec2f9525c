#include "Classes/recording/AnimRecording.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Clock.h"

std::atomic<int> maxRecordingSeconds{45};
std::atomic<int> countdownStartSeconds{36};  // 45 - 9, as a recorder of the longest limit sets it

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// The process-wide recorder and setting, per app context.
struct SharedRecording {
    std::mutex mutex;
    std::shared_ptr<AnimRecording> recording;
};

struct UpsampleFactor {
    std::atomic<int> factor{1};
};

// The export's frame cache folder in Caches.
constexpr const char* kExportFrameCacheFolder = "kxarl";

}  // namespace

// --- process-wide -----------------------------------------------------------

void AnimRecording::declareRequiredHooks(foundation::Context& context) { context.declareRequired<FrameLoader>(); }

std::shared_ptr<const AnimRecording::Environment> AnimRecording::environment() {
    if (auto installed = foundation::Context::current().find<Environment>()) return installed;
    static const auto defaults = std::make_shared<const Environment>();
    return defaults;
}

std::shared_ptr<AnimRecording> AnimRecording::sharedRecording() {
    auto& shared = foundation::Context::current().object<SharedRecording>();
    std::lock_guard<std::mutex> lock(shared.mutex);
    if (!shared.recording) shared.recording = std::make_shared<AnimRecording>();
    return shared.recording;
}

void AnimRecording::releaseSharedRecording() {
    std::shared_ptr<AnimRecording> old;
    {
        auto& shared = foundation::Context::current().object<SharedRecording>();
        std::lock_guard<std::mutex> lock(shared.mutex);
        old.swap(shared.recording);
    }
    // `old` goes here, unless a user still holds it.
}

void AnimRecording::setAudioUpsampleFactor(int factor) {
    if (factor > 0) foundation::Context::current().object<UpsampleFactor>().factor = factor;
}

int AnimRecording::audioUpsampleFactor() { return foundation::Context::current().object<UpsampleFactor>().factor.load(); }

std::any AnimRecording::loadCachedImageWithPath(const std::string& path) {
    return foundation::Context::current().require<FrameLoader>().loadCachedImage(path);
}

// --- creation ---------------------------------------------------------------

AnimRecording::AnimRecording() {
    std::error_code ec;
    std::filesystem::remove_all(foundation::AppHome::caches() / kExportFrameCacheFolder, ec);

    const auto env = environment();
    isFFmpegVideo_ = env->deviceSupportsVideoEncoding();
    int limit = 45;
    if (!isFFmpegVideo_) limit = env->currentAppID() == "YulebeardSprocket" ? 20 : 30;
    maxRecordingSeconds = limit;
    countdownStartSeconds = limit - 9;

    mNumberOfFramesMax_ = (limit + 11) * kSampleRate;
    mAudioBuffer_.assign(static_cast<std::size_t>(mNumberOfFramesMax_), 0);
}

double AnimRecording::now() const {
    return foundation::Clock::now();
}

int AnimRecording::clampFrame(double samples) const {
    if (!(samples > 0.0)) return 0;  // negative or not a number
    if (samples >= mNumberOfFramesMax_) return mNumberOfFramesMax_;
    return static_cast<int>(samples);
}

// --- recording control ------------------------------------------------------

void AnimRecording::startRecording() {
    Lock lock(lock_);
    mAnimationLayerTotalListeningTime_.clear();
    isAnimationReplay_ = false;
    const double t = now();
    mStartTime_ = t;

    bool keepLayers = false;
    if (didAddSoundWhileNotRecording_) {
        const double elapsed = t - mPreRecSoundStartTime_;
        if (elapsed > 0 && addFullPreRecordingSound_) {
            mStartTime_ = mPreRecSoundStartTime_;
            keepLayers = true;
        } else if (elapsed > 0) {
            // Drop what has already been heard; keep the rest of the sound.
            const int heard = std::min(mCurrentAudioFrame_, clampFrame(elapsed * kSampleRate));
            const int kept = mCurrentAudioFrame_ - heard;
            if (kept > 0)
                std::memmove(mAudioBuffer_.data(), mAudioBuffer_.data() + heard,
                             static_cast<std::size_t>(kept) * sizeof(std::int16_t));
            mCurrentAudioFrame_ = std::max(kept, 0);
        } else {
            mCurrentAudioFrame_ = 0;
        }
        didAddSoundWhileNotRecording_ = false;
    } else {
        mCurrentAudioFrame_ = 0;
    }
    std::fill(mAudioBuffer_.begin() + mCurrentAudioFrame_, mAudioBuffer_.end(), 0);

    isRecording_ = true;
    mImagePaths_.clear();
    if (!keepLayers) mAnimationLayers_.clear();

    mStartListeningTime_ = t;
    mStartListeningAudioFrame_ = -1;
    mDidStartToListen_ = false;
    mEndTime_ = 0.0;

    if (recordingPaused_) {
        // A recording started while paused begins inside a listening pause.
        recordingPaused_ = false;
        markListeningStart();
        recordingPaused_ = true;
    }
    if (lastPreRecBaseLayerImagePath_) {
        const auto path = lastPreRecBaseLayerImagePath_;
        addImageLocked(path, 0, AnimPoint{}, 1.0f, 0.0, AnimSize{});
        lastPreRecBaseLayerImagePath_.reset();
    }
}

void AnimRecording::stopRecording() {
    Lock lock(lock_);
    isVideoProcessed_ = false;
    isRecording_ = false;
    if (mEndTime_.load() == 0.0) markRecordingStop();
    isAnimationReplay_ = true;
    processImagesWithTime();
}

void AnimRecording::markRecordingStop() {
    Lock lock(lock_);
    if (recordingPaused_) setRecordingPaused(false);
    mEndTime_ = now();
}

void AnimRecording::setRecordingPaused(bool paused) {
    Lock lock(lock_);
    if (paused) {
        markListeningStart();
        recordingPaused_ = true;
    } else {
        recordingPaused_ = false;
        markListeningStop();
    }
}

void AnimRecording::markListeningStart() {
    Lock lock(lock_);
    if (recordingPaused_ || !isRecording_) return;
    mDidStartToListen_ = true;
    const double t = now();
    mStartListeningTime_ = t;
    const double samples = (t - mStartTime_) * kSampleRate;
    mStartListeningAudioFrame_ =
        samples > 0 ? static_cast<std::int32_t>(std::min(samples, double(std::numeric_limits<std::int32_t>::max())))
                    : 0;
}

void AnimRecording::markListeningStop() {
    Lock lock(lock_);
    if (recordingPaused_ || !isRecording_ || !mDidStartToListen_) return;
    mDidStartToListen_ = false;
    const double l = listeningTime();
    if (l > 0) {
        mStartTime_ += l;
        if (ffLayersTimeStampsWhenListening_)
            for (const auto& [layer, entries] : mAnimationLayers_)
                if (!isLayerLinkedToBaseLayer(layer)) mAnimationLayerTotalListeningTime_[layer] += l;
    }
}

void AnimRecording::markListeningCancelled() {
    Lock lock(lock_);
    mDidStartToListen_ = false;
}

void AnimRecording::seekRecordingOneFrameForward() {
    seekRecordingForward(1.0 / kFramesPerSecond);
}

void AnimRecording::seekRecordingForward(double seconds) {
    Lock lock(lock_);
    mStartTime_ -= seconds;
}

void AnimRecording::reInitForNewRecording() {
    Lock lock(lock_);
    mEndTime_ = 0.0;
    isAnimationReplay_ = false;
}

// --- queries ----------------------------------------------------------------

double AnimRecording::recordingTimeLocked() const {
    const double end = mEndTime_.load();
    return (end != 0.0 ? end : now()) - mStartTime_;
}

double AnimRecording::recordingTime() const {
    Lock lock(lock_);
    return recordingTimeLocked();
}

double AnimRecording::listeningTime() const {
    Lock lock(lock_);
    const double end = mEndTime_.load();
    return (end != 0.0 ? end : now()) - mStartListeningTime_;
}

double AnimRecording::recordingTimeToTimeStamp(double date) const {
    Lock lock(lock_);
    return date - mStartTime_;
}

int AnimRecording::currentAudioFrame() const {
    Lock lock(lock_);
    return mCurrentAudioFrame_;
}

int AnimRecording::startListeningAudioFrame() const {
    Lock lock(lock_);
    return mStartListeningAudioFrame_;
}

double AnimRecording::startTime() const {
    Lock lock(lock_);
    return mStartTime_;
}

// --- frames -----------------------------------------------------------------

void AnimRecording::addImage(const std::optional<std::string>& path, std::int32_t layer, AnimPoint position,
                             float opacity, double correction, AnimSize size) {
    Lock lock(lock_);
    addImageLocked(path, layer, position, opacity, correction, size);
}

void AnimRecording::addImage(const std::optional<std::string>& path, std::int32_t layer, AnimPoint position,
                             float opacity, double correction) {
    addImage(path, layer, position, opacity, correction, AnimSize{});
}

void AnimRecording::addImage(const std::optional<std::string>& path, std::int32_t layer, AnimPoint position,
                             float opacity) {
    addImage(path, layer, position, opacity, 0.0, AnimSize{});
}

void AnimRecording::addImage(const std::optional<std::string>& path, double correction) {
    addImage(path, 0, AnimPoint{}, 1.0f, correction, AnimSize{});
}

void AnimRecording::addImage(const std::optional<std::string>& path) {
    addImage(path, 0.0);
}

void AnimRecording::addImageLocked(const std::optional<std::string>& path, std::int32_t layer, AnimPoint position,
                                   float opacity, double correction, AnimSize size) {
    const bool capturing = isRecording_ && !recordingPaused_;
    if (layer == 0 && !capturing && path) lastPreRecBaseLayerImagePath_ = path;
    if (!capturing) return;
    if (layer == 0 && !path) return;  // the base layer never shows nothing

    double t;
    if (layer != 0 && std::isnan(correction)) {
        t = lastBaseLayerTimestamp_;
    } else {
        t = recordingTimeLocked() + correction;
        if (layer == 0) lastBaseLayerTimestamp_ = t;
    }
    if (ffLayersTimeStampsWhenListening_ && !isLayerLinkedToBaseLayer(layer)) {
        auto it = mAnimationLayerTotalListeningTime_.find(layer);
        if (it != mAnimationLayerTotalListeningTime_.end()) t += it->second;
    }
    if (!path && ffLayersTimeStampsWhenListening_) mAnimationLayerTotalListeningTime_.erase(layer);

    AnimRecordingImage entry;
    entry.imagePath = path;
    entry.time = t;
    entry.layerIndex = layer;
    entry.imagePosition = position;
    entry.imageOpacity = opacity;
    entry.imageSize = size;
    mAnimationLayers_[layer].push_back(std::move(entry));
}

void AnimRecording::removeSublayersAtTheEnd() {
    Lock lock(lock_);
    std::vector<std::int32_t> layers;
    for (const auto& [layer, entries] : mAnimationLayers_)
        if (layer != 0) layers.push_back(layer);
    for (auto layer : layers) addImageLocked(std::nullopt, layer, AnimPoint{}, 1.0f, 0.0, AnimSize{});
}

void AnimRecording::removeAllFramesPastRecordingTime() {
    Lock lock(lock_);
    const double t = recordingTimeLocked();
    for (auto& [layer, entries] : mAnimationLayers_) {
        if (layer == 0) {
            entries.erase(std::remove_if(entries.begin(), entries.end(),
                                         [t](const AnimRecordingImage& e) { return e.time > t; }),
                          entries.end());
        } else {
            for (auto& e : entries)
                if (e.time > t) e.imagePath.reset();
        }
    }
}

void AnimRecording::removeAllSublayersBetween(double startDate, double endDate) {
    Lock lock(lock_);
    const double from = startDate - mStartTime_;
    const double to = endDate - mStartTime_;
    for (auto& [layer, entries] : mAnimationLayers_)
        if (layer != 0)
            for (auto& e : entries)
                if (e.time >= from && e.time <= to) e.imagePath.reset();
}

std::vector<std::string> AnimRecording::getLayersKeys() const {
    Lock lock(lock_);
    std::vector<std::string> keys;
    for (const auto& [layer, entries] : mAnimationLayers_) keys.push_back(std::to_string(layer));
    return keys;  // the map keeps them in integer order
}

std::vector<AnimRecordingImage> AnimRecording::getAnimationLayer(std::int32_t layer, bool createIfMissing) {
    Lock lock(lock_);
    auto it = mAnimationLayers_.find(layer);
    if (it == mAnimationLayers_.end()) {
        if (createIfMissing) mAnimationLayers_[layer];
        return {};
    }
    return it->second;
}

std::optional<AnimRecordingImage> AnimRecording::getBestRecImageForFrame(
    std::int64_t frame, const std::vector<AnimRecordingImage>& layer) {
    for (auto it = layer.rbegin(); it != layer.rend(); ++it)
        if (it->frameForFPS(kFramesPerSecond) <= frame) return *it;
    return std::nullopt;
}

std::vector<AnimLayeredImage> AnimRecording::imagePaths() const {
    Lock lock(lock_);
    return mImagePaths_;
}

void AnimRecording::processImagesWithTime() {
    mImagePaths_.clear();
    clearAudioBufferFromRecordingTime(true);

    // Whole seconds of frames, one more when the last second is nearly full.
    const double tenths = std::max(recordingTimeLocked(), 0.0) * kFramesPerSecond;
    std::int64_t n = tenths < 1e9 ? static_cast<std::int64_t>(tenths) : 1000000000;
    const std::int64_t r = n % 10;
    if (r == 0)
        n += 10;
    else if (r <= 3)
        n += 10 - r;
    else
        n += 20 - r;
    mCurrentAudioFrame_ = clampFrame(static_cast<double>(n) * (kSampleRate / kFramesPerSecond));

    if (mAnimationLayers_[0].empty()) {
        const std::string rest = environment()->animationStartImagePath();
        if (!rest.empty()) {
            const bool wasRecording = isRecording_;
            isRecording_ = true;
            addImageLocked(rest, 0, AnimPoint{}, 1.0f, 0.0, AnimSize{});
            isRecording_ = wasRecording;
        }
    }

    const auto& baseLayer = mAnimationLayers_[0];
    std::optional<AnimRecordingImage> base;
    if (!baseLayer.empty()) base = baseLayer.front();
    mImagePaths_.reserve(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) {
        if (auto best = getBestRecImageForFrame(i, baseLayer)) base = std::move(best);
        AnimLayeredImage frame;
        if (base && base->imagePath) frame.baseImagePath = *base->imagePath;
        for (const auto& [layer, entries] : mAnimationLayers_) {
            if (layer == 0) continue;
            if (auto best = getBestRecImageForFrame(i, entries)) frame.addLayeredImage(*best);
        }
        mImagePaths_.push_back(std::move(frame));
    }
}

// --- audio ------------------------------------------------------------------

int AnimRecording::addAudio(const std::int16_t* samples, int count, bool forceAdd) {
    if (!forceAdd && (isAnimationReplay_ || mEndTime_.load() != 0.0)) return 0;
    Lock lock(lock_);
    // The recording may have stopped while this thread waited for the lock.
    if (!forceAdd && (isAnimationReplay_ || mEndTime_.load() != 0.0)) return 0;
    if (!isRecording_ && !didAddSoundWhileNotRecording_) {
        didAddSoundWhileNotRecording_ = true;
        mPreRecSoundStartTime_ = now();
    }
    if (!samples) return 0;
    const int n = std::max(0, std::min(count, mNumberOfFramesMax_ - mCurrentAudioFrame_));
    if (n > 0)
        std::memcpy(mAudioBuffer_.data() + mCurrentAudioFrame_, samples,
                    static_cast<std::size_t>(n) * sizeof(std::int16_t));
    mCurrentAudioFrame_ += n;
    return n;
}

void AnimRecording::updateAudioBufferFromRecordingTime(bool force) {
    Lock lock(lock_);
    if (isRecording_ || force) mCurrentAudioFrame_ = clampFrame(recordingTimeLocked() * kSampleRate);
}

void AnimRecording::clearAudioBufferFromRecordingTime(bool force) {
    if (!force && (isAnimationReplay_ || mEndTime_.load() != 0.0)) return;
    Lock lock(lock_);
    if (force || isRecording_) {
        const int old = mCurrentAudioFrame_;
        updateAudioBufferFromRecordingTime(force);
        if (old > mCurrentAudioFrame_)
            std::fill(mAudioBuffer_.begin() + mCurrentAudioFrame_, mAudioBuffer_.begin() + old, 0);
    } else {
        mCurrentAudioFrame_ = 0;
        didAddSoundWhileNotRecording_ = false;
        if (addFullPreRecordingSound_) {
            mAnimationLayers_.clear();
            mStartTime_ = now();
            mEndTime_ = 0.0;
        }
    }
}

int AnimRecording::addAudioFromSoundProcessingBufferToSoundStartMark(
    const std::function<int(std::int16_t* destination, int maximum)>& readOutput) {
    Lock lock(lock_);
    const int mark = mStartListeningAudioFrame_;
    if (mark < 0 || !readOutput) return 0;
    if (mark >= mNumberOfFramesMax_) return 0;
    const int f = audioUpsampleFactor();
    const int room = mNumberOfFramesMax_ - mark;
    // Read no more than fits once expanded.
    const int maximum = f >= 2 ? room / f : room;
    std::int16_t* at = mAudioBuffer_.data() + mark;
    const int r = std::clamp(readOutput(at, maximum), 0, maximum);
    if (f < 2) return r;
    for (int k = r - 1; k >= 0; --k) {
        const std::int16_t s = at[k];
        std::fill(at + static_cast<std::ptrdiff_t>(k) * f, at + static_cast<std::ptrdiff_t>(k) * f + f, s);
    }
    return r * f;
}

int AnimRecording::readAudioFromBuffer(std::int16_t* destination, std::uint32_t startIndex, int count) const {
    Lock lock(lock_);
    if (!destination || count <= 0 || startIndex >= static_cast<std::uint32_t>(mCurrentAudioFrame_)) return 0;
    const int n = std::min(count, mCurrentAudioFrame_ - static_cast<int>(startIndex));
    std::memcpy(destination, mAudioBuffer_.data() + startIndex, static_cast<std::size_t>(n) * sizeof(std::int16_t));
    return n;
}

// --- settings ---------------------------------------------------------------

bool AnimRecording::addFullPreRecordingSound() const {
    Lock lock(lock_);
    return addFullPreRecordingSound_;
}

void AnimRecording::setAddFullPreRecordingSound(bool v) {
    Lock lock(lock_);
    addFullPreRecordingSound_ = v;
}

bool AnimRecording::ffLayersTimeStampsWhenListening() const {
    Lock lock(lock_);
    return ffLayersTimeStampsWhenListening_;
}

void AnimRecording::setFfLayersTimeStampsWhenListening(bool v) {
    Lock lock(lock_);
    ffLayersTimeStampsWhenListening_ = v;
}

std::string AnimRecording::videoEndingFrame() const {
    Lock lock(lock_);
    return videoEndingFrame_;
}

void AnimRecording::setVideoEndingFrame(const std::string& path) {
    Lock lock(lock_);
    videoEndingFrame_ = path;
}

std::string AnimRecording::getAnimFolderWithFileName(const std::optional<std::string>& path) {
    if (!path) return "NSNull";
    std::filesystem::path p(*path);
    return (p.parent_path().filename() / p.filename()).string();
}

std::filesystem::path AnimRecording::documentsPathAR_old(const std::string& component) {
    auto base = foundation::AppHome::documents() / "AR";
    return component.empty() ? base : base / component;
}
