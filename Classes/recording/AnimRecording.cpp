/*
 * Records an animation as timed entries per layer plus one buffer of 16-bit samples, and turns
 * both into output frames and a sound file for a video export. startRecording() sets the time
 * origin mStartTime_, addImage() and addAudio() fill the layers and the buffer, and
 * stopRecording() fixes the end and has processImagesWithTime() pick the pictures of each frame.
 * writeFilesForVideoEncoding() exports the result. Listening pauses are cut out by moving the
 * origin forward. A lock that its holder may take again guards the recording; a separate mutex
 * orders export calls.
 */
#include "Classes/recording/AnimRecording.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "Classes/recording/AnimRecordingExport.h"
#include "Classes/recording/KxVideoConverter.h"
#include "platform/audio/WavFile.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TaskRunner.h"

namespace {

// Atomic because maxRecordingSeconds() and countdownStartSeconds() hand out references that are
// used without the recorder's lock. Creating an AnimRecording overwrites both values.
struct RecordingLimits {
    std::atomic<int> maxSeconds{45};
    std::atomic<int> countdownStart{36};  // 45 - 9, as a recorder of the longest limit sets it
};

RecordingLimits& recordingLimits() { return foundation::Context::current().object<RecordingLimits>(); }

// The process-wide setting, per app context.
struct UpsampleFactor {
    std::atomic<int> factor{1};
};

// How much the export's thread gives way to the others (the niceness added to it).
constexpr int kExportThreadNiceness = 10;

// Lowers the calling thread's priority, unless it is the main loop's.
void lowerExportThreadPriority() {
    if (foundation::RunLoop::main().isLoopThread()) return;
    // On Linux a thread id given with PRIO_PROCESS changes that thread alone, not the whole
    // process.
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    // getpriority() can return -1 as a real niceness, so an error shows just in errno, which must
    // be cleared first.
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, tid);
    // The niceness is raised but not lowered: a thread at 0 goes to 10, one at 15 stays there.
    if (errno == 0 && current < kExportThreadNiceness) ::setpriority(PRIO_PROCESS, tid, kExportThreadNiceness);
}

// `base`, with `component` below it unless that is empty.
std::filesystem::path withComponent(std::filesystem::path base, const std::string& component) {
    return component.empty() ? base : base / component;
}

}  // namespace

std::atomic<int>& maxRecordingSeconds() { return recordingLimits().maxSeconds; }
std::atomic<int>& countdownStartSeconds() { return recordingLimits().countdownStart; }

// --- process-wide -----------------------------------------------------------

void AnimRecording::declareRequiredHooks(foundation::Context& context) { context.declareRequired<FrameLoader>(); }

bool AnimRecording::Environment::deviceSupportsVideoEncoding() const {
    return KxVideoConverter::KxdeviceSupportsVideoEncoding();
}

ui::ImagePtr AnimRecording::FrameLoader::loadImageFromPathRetina(const std::string& path) const {
    return ui::Image::withContentsOfFile(path);
}

std::shared_ptr<const AnimRecording::Environment> AnimRecording::environment() {
    // An environment installed in the current context wins; otherwise one default object is made
    // on first use and shared.
    if (auto installed = foundation::Context::current().find<Environment>()) return installed;
    static const auto defaults = std::make_shared<const Environment>();
    return defaults;
}

std::shared_ptr<AnimRecording::SharedSlot> AnimRecording::sharedRecordingSlot() {
    return foundation::Context::current().findOrCreate<SharedSlot>([] { return std::make_shared<SharedSlot>(); });
}

std::shared_ptr<AnimRecording> AnimRecording::SharedSlot::current() {
    // The usual case takes no mutex. The second load, under the mutex, keeps two threads from
    // making two recorders, which matters because the constructor deletes the layers folder and
    // resets the limits.
    if (auto shared = recording_.load()) return shared;
    std::lock_guard<std::mutex> lock(mutex_);
    auto shared = recording_.load();
    if (!shared) {
        shared = std::make_shared<AnimRecording>();
        recording_.store(shared);
    }
    return shared;
}

void AnimRecording::SharedSlot::release() {
    std::unique_lock<std::mutex> lock(mutex_);
    std::shared_ptr<AnimRecording> old = recording_.exchange(nullptr);
    // Unlocked by hand: `old` is declared after the lock and would otherwise be destroyed, with
    // its whole recorder, while the mutex is still held.
    lock.unlock();
    // `old` goes here, unless a user still holds it.
}

std::shared_ptr<AnimRecording> AnimRecording::sharedRecording() { return sharedRecordingSlot()->current(); }

void AnimRecording::releaseSharedRecording() { sharedRecordingSlot()->release(); }

// The recorder is never created const; writing the waiting audio in is part
// of taking the lock, also for a reader.
AnimRecording::Locked::Locked(const AnimRecording& recording)
    : recording_(const_cast<AnimRecording&>(recording)), lock_(recording.lock_) {
    enter();
}

AnimRecording::Locked::Locked(const AnimRecording& recording, std::try_to_lock_t)
    : recording_(const_cast<AnimRecording&>(recording)), lock_(recording.lock_, std::try_to_lock) {
    // The depth is counted just when the lock was obtained, matching the destructor. A caller must
    // check ownsLock() before it touches the recorder.
    if (lock_.owns_lock()) enter();
}

AnimRecording::Locked::~Locked() {
    // This body runs before the lock_ member is destroyed, so the depth still changes under the
    // lock.
    if (lock_.owns_lock()) --recording_.lockDepth_;
}

void AnimRecording::Locked::enter() {
    // Not in the middle of an operation that already holds the lock: the
    // samples come in before it or after it, as if their adder had waited.
    if (recording_.lockDepth_++ == 0) recording_.takeHandedOverAudio();
}

void AnimRecording::setAudioUpsampleFactor(int factor) {
    // Zero and negative factors are ignored and the earlier one stays, so code that divides by the
    // factor does not meet a zero.
    if (factor > 0) foundation::Context::current().object<UpsampleFactor>().factor = factor;
}

int AnimRecording::audioUpsampleFactor() {
    return foundation::Context::current().object<UpsampleFactor>().factor.load();
}

ui::ImagePtr AnimRecording::loadCachedImageWithPath(const std::string& path) {
    return foundation::Context::current().require<FrameLoader>().loadCachedImage(path);
}

// --- creation ---------------------------------------------------------------

AnimRecording::~AnimRecording() = default;

AnimRecording::AnimRecording() {
    std::error_code ec;
    // Frames cached by an earlier recorder would not belong to this recording. The error code
    // keeps a missing folder from throwing.
    std::filesystem::remove_all(layersPathAR(), ec);

    const auto env = environment();
    isFFmpegVideo_ = env->deviceSupportsVideoEncoding();
    // The limit is 45 seconds where the device can encode video, otherwise 30, or 20 for one app.
    // The countdown begins 9 seconds before it, at 36, 21 or 11.
    int limit = 45;
    if (!isFFmpegVideo_) limit = env->currentAppID() == "YulebeardSprocket" ? 20 : 30;
    maxRecordingSeconds() = limit;
    countdownStartSeconds() = limit - 9;

    // Eleven seconds more than the limit, so 56 seconds of samples for a limit of 45. The full
    // size is allocated here, which lets appendAudioLocked() copy samples without allocating.
    mNumberOfFramesMax_ = (limit + 11) * kSampleRate;
    mAudioBuffer_.assign(static_cast<std::size_t>(mNumberOfFramesMax_), 0);
    handOver_ = std::make_unique<foundation::SpscFifo<std::int16_t>>(kHandOverSamples);
}

double AnimRecording::now() const { return foundation::Clock::now(); }

int AnimRecording::clampFrame(double samples) const {
    if (!(samples > 0.0)) return 0;  // negative or not a number
    // Compared before the cast, because converting a double outside the range of int is undefined.
    if (samples >= mNumberOfFramesMax_) return mNumberOfFramesMax_;
    return static_cast<int>(samples);
}

// --- recording control ------------------------------------------------------

void AnimRecording::startRecording() {
    Locked lock(*this);
    mAnimationLayerTotalListeningTime_.clear();
    listeningLeftOut_ = 0.0;
    isAnimationReplay_ = false;
    const double t = now();
    mStartTime_ = t;

    bool keepLayers = false;
    // Sound added before the start is treated in one of three ways. With addFullPreRecordingSound_
    // the origin moves back to the sound's start and the layers stay. Otherwise the part already
    // heard is dropped: with 5 seconds buffered and 2 elapsed, the last 3 move to the front. If no
    // time has passed on the clock, the sound is discarded.
    if (didAddSoundWhileNotRecording_) {
        const double elapsed = t - mPreRecSoundStartTime_;
        if (elapsed > 0 && addFullPreRecordingSound_) {
            mStartTime_ = mPreRecSoundStartTime_;
            keepLayers = true;
        } else if (elapsed > 0) {
            // Drop what has already been heard; keep the rest of the sound.
            const int heard = std::min(mCurrentAudioFrame_, clampFrame(elapsed * kSampleRate));
            const int kept = mCurrentAudioFrame_ - heard;
            // The two ranges may overlap, hence memmove and not memcpy.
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
    // Everything behind the kept samples must be silent, since processImagesWithTime() may raise
    // the sample count beyond what was added.
    std::fill(mAudioBuffer_.begin() + mCurrentAudioFrame_, mAudioBuffer_.end(), 0);

    isRecording_ = true;
    mImagePaths_.clear();
    if (!keepLayers) mAnimationLayers_.clear();

    mStartListeningTime_ = t;
    // -1 means that no listening mark exists, and
    // addAudioFromSoundProcessingBufferToSoundStartMark() then writes nothing.
    mStartListeningAudioFrame_ = -1;
    mDidStartToListen_ = false;
    // Zero stands for "not ended": times are then measured up to now().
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
    Locked lock(*this);
    // An earlier export does not show this recording, so the next export call must run again.
    isVideoProcessed_ = false;
    isRecording_ = false;
    // An end already set by markRecordingStop() is kept, so the time between the two calls does
    // not count.
    if (mEndTime_.load() == 0.0) markRecordingStop();
    // Set before the frames are made, so addAudio() without forceAdd turns samples away from now
    // on.
    isAnimationReplay_ = true;
    processImagesWithTime();
}

void AnimRecording::markRecordingStop() {
    Locked lock(*this);
    // A pause still open is ended first, so that while recording its time is cut out before the
    // end is fixed.
    if (recordingPaused_) setRecordingPaused(false);
    mEndTime_ = now();
}

void AnimRecording::setRecordingPaused(bool paused) {
    Locked lock(*this);
    // markListeningStart() and markListeningStop() both do nothing while the flag is set. The
    // start is therefore marked before setting it and the stop after clearing it. A second pause
    // in a row leaves the first mark alone.
    if (paused) {
        markListeningStart();
        recordingPaused_ = true;
    } else {
        recordingPaused_ = false;
        markListeningStop();
    }
}

void AnimRecording::markListeningStart() {
    Locked lock(*this);
    if (recordingPaused_ || !isRecording_) return;
    mDidStartToListen_ = true;
    const double t = now();
    mStartListeningTime_ = t;
    const double samples = (t - mStartTime_) * kSampleRate;
    // The mark is a sample position, here limited to the range of the integer. One beyond the
    // audio buffer is refused later, when samples are to be written there.
    mStartListeningAudioFrame_ =
        samples > 0 ? static_cast<std::int32_t>(std::min(samples, double(std::numeric_limits<std::int32_t>::max())))
                    : 0;
}

void AnimRecording::markListeningStop() {
    Locked lock(*this);
    if (recordingPaused_ || !isRecording_ || !mDidStartToListen_) return;
    mDidStartToListen_ = false;
    const double l = listeningTime();
    if (l > 0) {
        // Moving the origin forward hides the pause. With a start at 100 and listening from 103 to
        // 105, the origin becomes 102, so the recording time at 105 is 3, as it was at 103.
        mStartTime_ += l;
        listeningLeftOut_ += l;
        // Layers not linked to the base layer keep running through the pause, so the cut time is
        // added back to their later entries. In the example above, an entry made at 106 gets 4 + 2
        // = 6. Layers that have no entry yet collect nothing.
        if (ffLayersTimeStampsWhenListening_)
            for (const auto& [layer, entries] : mAnimationLayers_)
                if (!isLayerLinkedToBaseLayer(layer)) mAnimationLayerTotalListeningTime_[layer] += l;
    }
}

void AnimRecording::markListeningCancelled() {
    Locked lock(*this);
    // The origin is not moved, so the time spent listening stays in the recording, and a later
    // markListeningStop() has no effect.
    mDidStartToListen_ = false;
}

void AnimRecording::seekRecordingOneFrameForward() { seekRecordingForward(1.0 / kFramesPerSecond); }

void AnimRecording::seekRecordingForward(double seconds) {
    Locked lock(*this);
    // An earlier origin makes the recording time longer by `seconds`. Entries already stored keep
    // their times.
    mStartTime_ -= seconds;
}

void AnimRecording::reInitForNewRecording() {
    Locked lock(*this);
    // With the end cleared, time runs on from the old origin and addAudio() accepts samples again.
    // Layers and samples are kept.
    mEndTime_ = 0.0;
    isAnimationReplay_ = false;
}

int AnimRecording::addTalkFramesAfterStop(const std::function<std::optional<std::string>()>& nextTalkFrame,
                                          const std::function<bool()>& isOutOfSoundBins) {
    // Must run before stopRecording(), which clears isRecording_ and would make this return 0.
    if (!nextTalkFrame || !isOutOfSoundBins || !isRecording_) return 0;
    // The audio buffer's length in seconds bounds the recording.
    const double limit = static_cast<double>(mNumberOfFramesMax_) / kSampleRate;
    int added = 0;
    int framesAfterLevels = -1;  // counting down once the levels are used up
    // The talk animation is asked without the recorder's lock held: it takes
    // locks of its own that the audio thread holds too.
    for (;;) {
        // When the levels run out, three more frames follow: the count goes 3, 2, 1, 0 and the
        // loop ends.
        if (framesAfterLevels < 0 && isOutOfSoundBins()) framesAfterLevels = 3;
        if (framesAfterLevels == 0) break;
        // The small margin keeps rounding from refusing a last frame that fits exactly.
        if (recordingTime() + 1.0 / kFramesPerSecond > limit + 1e-6) break;
        // A call that yields no picture adds no entry, since the base layer refuses a missing
        // path, but time still moves on by one frame.
        addImage(nextTalkFrame());
        seekRecordingOneFrameForward();
        ++added;
        if (framesAfterLevels > 0) --framesAfterLevels;
    }
    return added;
}

// --- queries ----------------------------------------------------------------

double AnimRecording::recordingTimeLocked() const {
    const double end = mEndTime_.load();
    return (end != 0.0 ? end : now()) - mStartTime_;
}

double AnimRecording::recordingTime() const {
    Locked lock(*this);
    return recordingTimeLocked();
}

double AnimRecording::listeningTime() const {
    Locked lock(*this);
    const double end = mEndTime_.load();
    // Measured from the latest listening mark, or from the start of the recording if there was
    // none.
    return (end != 0.0 ? end : now()) - mStartListeningTime_;
}

double AnimRecording::recordingTimeToTimeStamp(double date) const {
    Locked lock(*this);
    return date - mStartTime_;
}

// --- frames -----------------------------------------------------------------

void AnimRecording::addImage(const std::optional<std::string>& path, std::int32_t layer, AnimPoint position,
                             float opacity, double correction, AnimSize size) {
    Locked lock(*this);
    addImageLocked(path, layer, position, opacity, correction, size);
}

void AnimRecording::addImage(const std::optional<std::string>& path, double correction) {
    addImage(path, 0, AnimPoint{}, 1.0f, correction, AnimSize{});
}

void AnimRecording::addImageLocked(const std::optional<std::string>& path, std::int32_t layer, AnimPoint position,
                                   float opacity, double correction, AnimSize size) {
    const bool capturing = isRecording_ && !recordingPaused_;
    // A base picture shown outside a recording or during a pause is remembered, and
    // startRecording() uses it as a base entry, so an unpaused recording need not wait for the
    // next picture.
    if (layer == 0 && !capturing && path) lastPreRecBaseLayerImagePath_ = path;
    if (!capturing) return;
    if (layer == 0 && !path) return;  // the base layer never shows nothing

    double t;
    // A correction that is not a number ties an overlay to the time of the latest base entry, so
    // that both change together.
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
    // A missing path ends the overlay. Its added listening time is forgotten after the lines above
    // have used it, so the end marker itself still gets the shifted time.
    if (!path && ffLayersTimeStampsWhenListening_) mAnimationLayerTotalListeningTime_.erase(layer);

    mAnimationLayers_[layer].push_back(AnimRecordingImage{path, t, layer, position, opacity, size});
}

void AnimRecording::removeSublayersAtTheEnd() {
    Locked lock(*this);
    std::vector<std::int32_t> layers;
    for (const auto& [layer, entries] : mAnimationLayers_)
        if (layer != 0) layers.push_back(layer);
    // Adds a null entry to each overlay, so that it shows nothing from now on. This must happen
    // while capturing: otherwise addImageLocked() returns without storing.
    for (auto layer : layers) addImageLocked(std::nullopt, layer, AnimPoint{}, 1.0f, 0.0, AnimSize{});
}

void AnimRecording::removeAllFramesPastRecordingTime() {
    Locked lock(*this);
    const double t = recordingTimeLocked();
    for (auto& [layer, entries] : mAnimationLayers_) {
        // Base entries past the end are erased, so the picture before them holds. Overlay entries
        // are emptied instead: erasing one at 4.0 with an end at 3.0 would let the overlay's
        // earlier picture go on showing in frames after the end.
        if (layer == 0) {
            std::erase_if(entries, [t](const AnimRecordingImage& e) { return e.time > t; });
        } else {
            for (auto& e : entries)
                if (e.time > t) e.imagePath.reset();
        }
    }
}

void AnimRecording::removeAllSublayersBetween(double startDate, double endDate) {
    Locked lock(*this);
    // The dates come from the same clock as now() and become recording times here. Entries lying
    // exactly on either bound are emptied too.
    const double from = startDate - mStartTime_;
    const double to = endDate - mStartTime_;
    for (auto& [layer, entries] : mAnimationLayers_)
        if (layer != 0)
            for (auto& e : entries)
                if (e.time >= from && e.time <= to) e.imagePath.reset();
}

std::vector<std::string> AnimRecording::getLayersKeys() const {
    Locked lock(*this);
    std::vector<std::string> keys;
    for (const auto& [layer, entries] : mAnimationLayers_) keys.push_back(std::to_string(layer));
    return keys;  // the map keeps them in integer order
}

std::vector<AnimRecordingImage> AnimRecording::getAnimationLayer(std::int32_t layer, bool createIfMissing) {
    Locked lock(*this);
    auto it = mAnimationLayers_.find(layer);
    if (it == mAnimationLayers_.end()) {
        // The new layer is stored empty, and the caller still gets an empty list. In the other
        // case the caller gets a copy, so changing it does not alter the recording.
        if (createIfMissing) mAnimationLayers_[layer];
        return {};
    }
    return it->second;
}

std::optional<AnimRecordingImage> AnimRecording::getBestRecImageForFrame(
    std::int64_t frame, const std::vector<AnimRecordingImage>& layer) {
    // Searched from the back, so the entry added last wins when two fall on one frame. With
    // entries on frames 0, 4 and 9, frame 6 gets the one from 4. Before the first entry's frame
    // there is none.
    for (auto it = layer.rbegin(); it != layer.rend(); ++it)
        if (it->frameForFPS(kFramesPerSecond) <= frame) return *it;
    return std::nullopt;
}

void AnimRecording::processImagesWithTime() {
    mImagePaths_.clear();
    // Comes first: it silences samples beyond the end and sets the count to the recording time,
    // before the count is stretched to whole frames below.
    clearAudioBufferFromRecordingTime(true);

    // Whole seconds of frames, one more when the last second is nearly full.
    const double tenths = std::max(recordingTimeLocked(), 0.0) * kFramesPerSecond;
    // The cap keeps the cast within range if the time is absurdly long.
    std::int64_t n = tenths < 1e9 ? static_cast<std::int64_t>(tenths) : 1000000000;
    const std::int64_t r = n % 10;
    // 40 frames become 50, 42 become 50 and 47 become 60. That adds 7 to 16 frames, and a
    // recording of no length still gets 10.
    n += r == 0 ? 10 : r <= 3 ? 10 - r : 20 - r;
    // Never more frames than the audio the buffer holds (a whole number of
    // seconds): frames and audio cover the same time.
    const std::int64_t framesOfBuffer = mNumberOfFramesMax_ / (kSampleRate / static_cast<int>(kFramesPerSecond));
    n = std::min(n, framesOfBuffer);
    // Where the frames outlast the sound, the samples now counted in are the zeros behind it.
    mCurrentAudioFrame_ = clampFrame(static_cast<double>(n) * (kSampleRate / kFramesPerSecond));

    if (mAnimationLayers_[0].empty()) {
        const std::string rest = environment()->animationStartImagePath();
        if (!rest.empty()) {
            const bool wasRecording = isRecording_;
            // addImageLocked() stores nothing unless recording, so the flag is raised for this one
            // call and put back.
            isRecording_ = true;
            addImageLocked(rest, 0, AnimPoint{}, 1.0f, 0.0, AnimSize{});
            isRecording_ = wasRecording;
        }
    }

    const auto& baseLayer = mAnimationLayers_[0];
    std::optional<AnimRecordingImage> base;
    // Frames before the first base entry use that entry. This also lets the start picture, which
    // was just added with the end time, fill the whole recording.
    if (!baseLayer.empty()) base = baseLayer.front();
    mImagePaths_.reserve(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) {
        // A frame without a match keeps the base of the frame before it.
        if (auto best = getBestRecImageForFrame(i, baseLayer)) base = std::move(best);
        AnimLayeredImage frame;
        if (base && base->imagePath) frame.baseImagePath = *base->imagePath;
        for (const auto& [layer, entries] : mAnimationLayers_) {
            if (layer == 0) continue;
            // Null entries are passed on as well; hasLayers() is what tells a frame holding just
            // those from one with something to draw.
            if (auto best = getBestRecImageForFrame(i, entries)) frame.addLayeredImage(*best);
        }
        mImagePaths_.push_back(std::move(frame));
    }
}

// --- audio ------------------------------------------------------------------

int AnimRecording::addAudio(const std::int16_t* samples, int count, bool forceAdd) {
    // A forced call waits for the lock and skips the checks for a stopped recording. The other way
    // does not wait: if another thread holds the lock, the samples go into a queue.
    if (forceAdd) {
        Locked lock(*this);
        return appendAudioLocked(samples, count, now());
    }
    if (isAnimationReplay_ || mEndTime_.load() != 0.0) return 0;
    Locked lock(*this, std::try_to_lock);
    if (!lock.ownsLock()) return handOverAudio(samples, count);
    // The recording may have stopped since the check above.
    if (isAnimationReplay_ || mEndTime_.load() != 0.0) return 0;
    return appendAudioLocked(samples, count, now());
}

int AnimRecording::appendAudioLocked(const std::int16_t* samples, int count, double time) {
    // The first sound outside a recording notes its time, from which startRecording() works out
    // how much has been heard.
    if (!isRecording_ && !didAddSoundWhileNotRecording_) {
        didAddSoundWhileNotRecording_ = true;
        mPreRecSoundStartTime_ = time;
    }
    if (!samples) return 0;
    // With room for 100 samples, a call with 256 stores 100 and returns 100; a full buffer gives
    // 0.
    const int n = std::max(0, std::min(count, mNumberOfFramesMax_ - mCurrentAudioFrame_));
    if (n > 0)
        std::memcpy(mAudioBuffer_.data() + mCurrentAudioFrame_, samples,
                    static_cast<std::size_t>(n) * sizeof(std::int16_t));
    mCurrentAudioFrame_ += n;
    return n;
}

int AnimRecording::handOverAudio(const std::int16_t* samples, int count) {
    if (!samples || count <= 0) return 0;
    // Two output threads adding at the same moment: the second one's samples
    // are dropped rather than waiting.
    if (handOverWriter_.test_and_set()) return 0;
    // Noted when the queue is empty, so the time belongs to the oldest waiting sample.
    // takeHandedOverAudio() passes it on as the start of the sound.
    if (handOver_->freeSpace() == handOver_->capacity()) handOverSince_ = now();
    const auto n = static_cast<int>(handOver_->push(samples, static_cast<std::size_t>(count)));
    // Cleared after the push, because the queue allows one writer at a time.
    handOverWriter_.clear();
    return n;
}

void AnimRecording::takeHandedOverAudio() {
    if (handOver_->empty()) return;
    // Samples handed over before the recording stopped are not added after it.
    const bool keep = !isAnimationReplay_ && mEndTime_.load() == 0.0;
    const double since = handOverSince_.load();
    // The queue is emptied even when the samples are not kept, or they would turn up in the next
    // recording. The caller holds the recorder's lock, which makes it the one reader.
    handOver_->consume(handOver_->size(), [&](const std::int16_t* run, std::size_t n, std::size_t) {
        if (keep) appendAudioLocked(run, static_cast<int>(n), since);
    });
}

void AnimRecording::updateAudioBufferFromRecordingTime(bool force) {
    Locked lock(*this);
    // The count follows the time, not the samples added, so it can also grow over silence.
    if (isRecording_ || force) mCurrentAudioFrame_ = clampFrame(recordingTimeLocked() * kSampleRate);
}

void AnimRecording::clearAudioBufferFromRecordingTime(bool force) {
    if (!force && (isAnimationReplay_ || mEndTime_.load() != 0.0)) return;
    Locked lock(*this);
    // With 5 seconds of samples and a recording time of 3, the count drops to 3 seconds and the 2
    // behind it are silenced. When neither forced nor recording, the sound gathered before a start
    // is forgotten instead, and with addFullPreRecordingSound_ the layers and the time origin
    // start afresh.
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
    Locked lock(*this);
    const int mark = mStartListeningAudioFrame_;
    if (mark < 0 || !readOutput) return 0;
    if (mark >= mNumberOfFramesMax_) return 0;
    const int f = audioUpsampleFactor();
    const int room = mNumberOfFramesMax_ - mark;
    // Read no more than fits once expanded.
    const int maximum = f >= 2 ? room / f : room;
    std::int16_t* at = mAudioBuffer_.data() + mark;
    // readOutput() runs with the recorder's lock held, so it must not wait for a thread that needs
    // the recorder. Its answer is limited to the range asked for.
    const int r = std::clamp(readOutput(at, maximum), 0, maximum);
    if (f < 2) return r;
    // Expanded in place from the back, so that no sample is overwritten before it is read. With a
    // factor of 2, sample 2 fills places 4 and 5, then sample 1 fills 2 and 3. The recorder's
    // sample count does not change.
    for (int k = r - 1; k >= 0; --k) {
        const std::int16_t s = at[k];
        std::fill(at + static_cast<std::ptrdiff_t>(k) * f, at + static_cast<std::ptrdiff_t>(k) * f + f, s);
    }
    return r * f;
}

int AnimRecording::readAudioFromBuffer(std::int16_t* destination, std::uint32_t startIndex, int count) const {
    Locked lock(*this);
    return readAudioLocked(destination, startIndex, count);
}

int AnimRecording::tryReadAudioFromBuffer(std::int16_t* destination, std::uint32_t startIndex, int count) const {
    Locked lock(*this, std::try_to_lock);
    // -1 means the lock was busy, while 0 means there was nothing to read.
    if (!lock.ownsLock()) return -1;
    return readAudioLocked(destination, startIndex, count);
}

int AnimRecording::readAudioLocked(std::int16_t* destination, std::uint32_t startIndex, int count) const {
    if (!destination || count <= 0 || startIndex >= static_cast<std::uint32_t>(mCurrentAudioFrame_)) return 0;
    // With 1000 samples held, a read of 256 from 900 gives 100. The check above has ruled out a
    // start at or past the end, so the cast and the difference hold.
    const int n = std::min(count, mCurrentAudioFrame_ - static_cast<int>(startIndex));
    std::memcpy(destination, mAudioBuffer_.data() + startIndex, static_cast<std::size_t>(n) * sizeof(std::int16_t));
    return n;
}

std::vector<std::int16_t> AnimRecording::recordedAudio() const {
    Locked lock(*this);
    return std::vector<std::int16_t>(mAudioBuffer_.begin(), mAudioBuffer_.begin() + mCurrentAudioFrame_);
}

// --- video export -------------------------------------------------------------

void AnimRecording::writeFilesForVideoEncoding(std::weak_ptr<VideoConvertProgressDelegate> receiver,
                                               std::function<void()> done) {
    {
        Locked lock(*this);
        processedPosterImagePath_.clear();
    }
    lowerExportThreadPriority();
    // Posted for each call, also one that is answered at once or that waits for a running export.
    foundation::TaskRunner::main().post(
        [] { foundation::NotificationCenter::defaultCenter().post(kConvertVideoStart); });

    // One export at a time: a call while one runs is answered with its
    // outcome, once it is over (endExport marks the file there and the
    // outcome together under this mutex).
    std::unique_lock<std::mutex> waiters(exportWaitersMutex_);
    if (isVideoProcessed_) {
        waiters.unlock();
        if (done) done();
        return;
    }
    if (videoConvertStatus_ == kVideoConvertRunning) {
        // The asking thread's kind is kept, so that endExport() can answer a main loop caller on
        // the main loop.
        if (done) exportWaiters_.push_back({std::move(done), foundation::RunLoop::main().isLoopThread()});
        return;
    }
    // Set under the mutex, so that of two calls arriving together one starts the export and the
    // other waits.
    videoConvertStatus_ = kVideoConvertRunning;
    waiters.unlock();

    // What this instance exported before goes; another instance's stays.
    removeOwnExportFiles(
        [this, receiver = std::move(receiver), done = std::move(done)] { writeExport(receiver, done); });
}

void AnimRecording::writeExport(std::weak_ptr<VideoConvertProgressDelegate> receiver, std::function<void()> done) {
    AnimRecordingExport job(*this, std::move(receiver));
    foundation::ErrorOr<ExportedLength> written = job.run();
    // A cancel that arrives after the files are written but before they are placed still makes the
    // export fail.
    if (written.hasValue() && cancelVideoConversion_) written = AnimRecordingExport::cancelled();
    if (written.isError()) return endExport(std::move(written), std::move(done));
    publishExport([this, written, done = std::move(done)](foundation::ErrorOr<void> published) {
        endExport(published.isError() ? foundation::ErrorOr<ExportedLength>(published.releaseError()) : written,
                  done);
    });
}

void AnimRecording::endExport(foundation::ErrorOr<ExportedLength> written, std::function<void()> done) {
    // A cancel counts until the files take their places (publishExport):
    // then the export is over, and the files they replaced are gone.
    const bool succeeded = written.hasValue();
    if (succeeded) {
        Locked lock(*this);
        processedVideoPath_ = videoRecordingPath().string();
        videoConvertFailure_.reset();
        exportedLength_ = *written;
    } else {
        // Nothing half-written or unwanted stays behind.
        removeOwnExportFiles();
        Locked lock(*this);
        processedVideoPath_.clear();
        processedPosterImagePath_.clear();
        videoConvertFailure_ = written.error();
        exportedLength_.reset();
    }
    deleteLayersDir();
    std::vector<ExportWaiter> waiting;
    {
        // The file there and the outcome change together: a call that finds
        // the file there finds the export over.
        std::lock_guard<std::mutex> waiters(exportWaitersMutex_);
        isVideoProcessed_ = succeeded;
        videoConvertStatus_ = succeeded ? kVideoConvertFinished : kVideoConvertFailed;
        // The list is emptied under the mutex but answered after it is released, since an answer
        // may ask for another export.
        waiting = std::exchange(exportWaiters_, {});
    }
    // Nothing of this recorder's is used from here on: an answer may let
    // the last user of it go.
    if (done) done();
    for (auto& waiter : waiting) {
        if (waiter.onMainLoop && !foundation::RunLoop::main().isLoopThread())
            foundation::TaskRunner::main().post(std::move(waiter.done));
        else
            waiter.done();
    }
}

std::filesystem::path AnimRecording::videoRecordingPath() const {
    return documentsPathAR(isFFmpegVideo_ ? kMpeg4VideoFileName : kAviVideoFileName);
}

std::vector<std::filesystem::path> AnimRecording::exportedFiles() const {
    std::vector<std::filesystem::path> files;
    // Lists the copies in the working folder, and none until an export has succeeded.
    if (!isVideoProcessed_) return files;
    std::error_code ec;
    for (const char* name : {isFFmpegVideo_ ? kMpeg4VideoFileName : kAviVideoFileName, kAudioFileName})
        if (std::filesystem::is_regular_file(workingPathAR(name), ec)) files.push_back(workingPathAR(name));
    return files;
}

void AnimRecording::publishExport(std::function<void(foundation::ErrorOr<void>)> then) {
    const std::filesystem::path folder = documentsPathAR();
    if (auto made = foundation::createFolders(folder); made.isError())
        return then(foundation::Error{kErrorDomain, kCannotMakeFolder,
                                      "cannot create the folder where the app keeps its last export: " +
                                          made.error().message});
    ExportPlacing::Request request;
    request.kind = ExportPlacing::Folder::AppFolder;
    request.folder = folder;
    // The sound first: the video's name is what says the export is whole.
    if (isFFmpegVideo_) request.files.push_back(workingPathAR(kAudioFileName));
    request.files.push_back(workingPathAR(videoRecordingPath().filename().string()));
    request.bound = kExportFolderWaitSeconds;
    // A cancel ends the wait for the folder and places nothing: the files
    // there stay as they are.
    request.stopped = [this] {
        return cancelVideoConversion_ ? foundation::OptError(AnimRecordingExport::cancelled()) : std::nullopt;
    };
    placing_.place(std::move(request), [then = std::move(then)](auto placed) {
        // Errors of the placing itself are given the recorder's own domain and code; others, such
        // as a cancel, pass through unchanged.
        if (placed.isError() && placed.error().domain == ExportPlacing::kErrorDomain)
            return then(foundation::Error{kErrorDomain, kCannotPlace, placed.error().message});
        then(placed.isError() ? foundation::ErrorOr<void>(placed.releaseError()) : foundation::ErrorOr<void>());
    });
}

void AnimRecording::removeOwnExportFiles(std::function<void()> then) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // The working folder stays, locked: only what it holds goes (at once:
    // the export folder's names are other files).
    std::vector<fs::path> working;
    // The paths are gathered first, because whether a running directory walk notices removed
    // entries is unspecified.
    for (fs::directory_iterator it(workingPathAR(), ec), end; !ec && it != end; it.increment(ec))
        working.push_back(it->path());
    for (const auto& path : working) fs::remove_all(path, ec);
    placing_.unplaceOwn(documentsPathAR(), kExportFolderWaitSeconds, [then = std::move(then)] {
        if (then) then();
    });
}

void AnimRecording::setIsVideoProcessed(bool v) {
    isVideoProcessed_ = v;
    if (!v) return;
    for (const char* name : {isFFmpegVideo_ ? kMpeg4VideoFileName : kAviVideoFileName, kAudioFileName})
        ExportPlacing::rememberPlaced(documentsPathAR(name));
}

void AnimRecording::removeUnfinishedExport() { ExportPlacing::finishAtStart(); }

void AnimRecording::deleteFilesForVideoEncoding() { removeOwnExportFiles(); }

void AnimRecording::deleteLayersDir() {
    std::error_code ec;
    std::filesystem::remove_all(layersPathAR(), ec);
}

std::filesystem::path AnimRecording::documentsPathAR(const std::string& component) {
    return withComponent(foundation::AppHome::caches() / kExportFolder, component);
}

std::filesystem::path AnimRecording::layersPathAR(const std::string& component) {
    // Lies inside the working folder, so removeOwnExportFiles() clears the cached frames as well.
    return withComponent(workingPathAR(kFrameCacheFolder), component);
}

std::filesystem::path AnimRecording::workingPathAR(const std::string& component) {
    return withComponent(ExportPlacing::workingFolder(), component);
}

foundation::ErrorOr<void> AnimRecording::makeWorkingFolder() { return ExportPlacing::makeWorkingFolder(); }

foundation::ErrorOr<void> AnimRecording::writeFilesForVideoEncodingFFMPEG() {
    ZB_TRY(makeWorkingFolder());
    const auto path = workingPathAR(kAudioFileName);
    std::error_code ec;
    // The old file goes first, or the check below could find a stale one and take it for the new
    // sound.
    std::filesystem::remove(path, ec);
    ZB_TRY(writeSoundToWAVFileMono(path));
    if (!std::filesystem::exists(path, ec))
        return foundation::Error{kErrorDomain, kSoundMissing, "AR_Audio.wav is missing after writing it"};
    return {};
}

foundation::ErrorOr<void> AnimRecording::writeSoundToWAVFileMono(const std::filesystem::path& path) const {
    // Works on a copy, so the recorder's lock is not held while the file is written.
    const std::vector<std::int16_t> samples = recordedAudio();
    audio::WavWriter writer;
    auto e = foundation::errorOf(writer.open(path, kSampleRate, 1));
    if (!e) e = foundation::errorOf(writer.append(samples.data(), samples.size()));
    // Closed even after a failed write. The first error is the one returned, and the partial file
    // is removed.
    const auto closed = foundation::errorOf(writer.close());
    if (!e) e = closed;
    if (e) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
        return *e;
    }
    return {};
}

// --- helpers ----------------------------------------------------------------

std::string AnimRecording::getAnimFolderWithFileName(const std::optional<std::string>& path) {
    if (!path) return "NSNull";
    std::filesystem::path p(*path);
    // Keeps the last folder and the name: "/a/b/c.jpg" gives "b/c.jpg".
    return (p.parent_path().filename() / p.filename()).string();
}

std::filesystem::path AnimRecording::documentsPathAR_old(const std::string& component) {
    return withComponent(foundation::AppHome::documents() / "AR", component);
}
