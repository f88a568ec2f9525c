#pragma once

// The process-wide session recorder: while recording it collects the frame
// image paths the animation engine shows (a base layer and overlay layers, on
// the recording clock) and the samples the player plays (44100 Hz mono 16-bit),
// cuts listening time out and inserts the answer where listening began. At
// stop it builds one frame per 0.1 s with audio to match, for replay and export.
//
// Threads: the main thread drives it; the player's output thread adds and
// replays audio; the export runs on its caller's background thread. One
// recursive lock guards the state. The output thread never waits for it: audio
// added while it is taken goes through a ring reserved up front, written in by
// the lock's next holder first; a replay read answers "busy" instead.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Classes/recording/AnimLayeredImage.h"
#include "Classes/recording/AnimRecordingImage.h"
#include "Classes/recording/ExportPlacing.h"
#include "Classes/recording/VideoConvertProgressDelegate.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/ErrorOr.h"
#include "platform/foundation/SpscFifo.h"
#include "platform/ui/Image.h"

// The longest recording and the count-down start in seconds, per app context:
// set by each new recorder, read by the record-button loop.
std::atomic<int>& maxRecordingSeconds();
std::atomic<int>& countdownStartSeconds();

class AnimRecording {
public:
    static constexpr int kSampleRate = 44100;
    static constexpr double kFramesPerSecond = 10.0;

    // What the recorder asks of the layers above it, optional in the app context:
    // without it MPEG-4 is KxVideoConverter's probe, the app id "", no rest frame.
    class Environment {
    public:
        virtual ~Environment() = default;
        virtual bool deviceSupportsVideoEncoding() const;
        virtual std::string currentAppID() const { return {}; }
        // The screen's rest frame; empty for none.
        virtual std::string animationStartImagePath() const { return {}; }
    };
    // The animation engine's frame images, required in the app context.
    class FrameLoader {
    public:
        virtual ~FrameLoader() = default;
        // Main thread: the engine's frame cache (SoundAnimation::loadCachedImageWithPath).
        virtual ui::ImagePtr loadCachedImage(const std::string& path) const = 0;
        // A frame image file at the screen's scale (loadImageFromPathRetina);
        // any thread (the export). Default: the file at scale 1.
        virtual ui::ImagePtr loadImageFromPathRetina(const std::string& path) const;
    };
    // Marks the required hooks in the context, for Context::verify() at start-up.
    static void declareRequiredHooks(foundation::Context& context);
    // The installed environment, else the defaults.
    static std::shared_ptr<const Environment> environment();

    // The app context's recorder, created on first use; a released one lives
    // on until its last user lets go.
    static std::shared_ptr<AnimRecording> sharedRecording();
    static void releaseSharedRecording();
    // Where the app context keeps it, handed once to the player's output
    // thread, which must not look anything up: current() takes no lock once
    // the recorder exists; existing() never creates one (creating allocates
    // and clears the export's frame cache, which that thread must not do).
    class SharedSlot {
    public:
        std::shared_ptr<AnimRecording> current();
        std::shared_ptr<AnimRecording> existing() const { return recording_.load(); }
        void release();

    private:
        std::mutex mutex_;  // taken only to create the recorder
        std::atomic<std::shared_ptr<AnimRecording>> recording_;
    };
    static std::shared_ptr<SharedSlot> sharedRecordingSlot();

    // The playback upsample factor of the main screen (the answer inserted at
    // the listening mark is expanded by it), per app context. Starts at 1.
    static void setAudioUpsampleFactor(int factor);
    static int audioUpsampleFactor();

    // Main thread; throws foundation::MissingService without a frame loader.
    static ui::ImagePtr loadCachedImageWithPath(const std::string& path);

    // Clears the export's frame cache, sets the length limit and allocates
    // the audio buffer of (limit + 11) s.
    AnimRecording();
    ~AnimRecording();
    AnimRecording(const AnimRecording&) = delete;
    AnimRecording& operator=(const AnimRecording&) = delete;

    // --- recording control (main thread) ---
    void startRecording();
    void stopRecording();
    void markRecordingStop();
    void setRecordingPaused(bool paused);
    void markListeningStart();
    void markListeningStop();
    void markListeningCancelled();
    void seekRecordingOneFrameForward();
    void seekRecordingForward(double seconds);
    void reInitForNewRecording();
    // After markRecordingStop, while still recording: adds the answer's talk
    // frames, moving the stopped clock on by one frame each, until
    // `isOutOfSoundBins` and three frames more, never past the audio buffer.
    // Answers the frames added.
    int addTalkFramesAfterStop(const std::function<std::optional<std::string>()>& nextTalkFrame,
                               const std::function<bool()>& isOutOfSoundBins);

    // --- queries ---
    bool isRecording() const { return isRecording_.load(); }
    bool recordingPaused() const { return recordingPaused_.load(); }
    bool isAnimationReplay() const { return isAnimationReplay_.load(); }
    bool isEndTimeSet() const { return mEndTime_.load() != 0.0; }
    double recordingTime() const;
    double listeningTime() const;
    // Seconds of listening cut out of the clock since the recording started.
    double listeningLeftOut() const { return lockedCopy(listeningLeftOut_); }
    double recordingTimeToTimeStamp(double date) const;
    bool isFFmpegVideo() const { return isFFmpegVideo_; }
    int numberOfFramesMax() const { return mNumberOfFramesMax_; }
    int currentAudioFrame() const { return lockedCopy(mCurrentAudioFrame_); }
    int startListeningAudioFrame() const { return lockedCopy(mStartListeningAudioFrame_); }
    double startTime() const { return lockedCopy(mStartTime_); }
    double endTime() const { return mEndTime_.load(); }

    // --- frames (main thread) ---
    void addImage(const std::optional<std::string>& path, std::int32_t layer, AnimPoint position, float opacity,
                  double correction = 0.0, AnimSize size = {});
    // On the base layer.
    void addImage(const std::optional<std::string>& path, double correction = 0.0);
    void removeSublayersAtTheEnd();
    void removeAllFramesPastRecordingTime();
    // Nulls overlay entries between the two clock dates, ends included.
    void removeAllSublayersBetween(double startDate, double endDate);

    // Layer keys ("%d") sorted by their integer value.
    std::vector<std::string> getLayersKeys() const;
    // A copy of the layer's timeline (empty when missing; created when asked).
    std::vector<AnimRecordingImage> getAnimationLayer(std::int32_t layer, bool createIfMissing);
    // The latest entry of `layer` that has started by `frame`.
    static std::optional<AnimRecordingImage> getBestRecImageForFrame(std::int64_t frame,
                                                                   const std::vector<AnimRecordingImage>& layer);
    // The frames built at stop.
    std::vector<AnimLayeredImage> imagePaths() const { return lockedCopy(mImagePaths_); }

    // --- audio ---
    // Player's output thread: appends samples; answers the number taken.
    // Never waits for the lock: while another thread holds it the samples are
    // handed over (up to kHandOverSamples; the rest is dropped, not counted)
    // and appended when it is next taken, unless the recording has stopped by
    // then. A forced add waits.
    int addAudio(const std::int16_t* samples, int count, bool forceAdd = false);
    static constexpr int kHandOverSamples = 2 * kSampleRate;
    // Re-aligns the audio write position to the recording clock.
    void clearAudioBufferFromRecordingTime(bool force);
    void updateAudioBufferFromRecordingTime(bool force);
    // Inserts the processor's answer (`readOutput(destination, maximum)`) at
    // the listening mark, each sample repeated by the upsample factor, cut at
    // the buffer's end. Answers the 44100 Hz samples written; 0 without a mark.
    int addAudioFromSoundProcessingBufferToSoundStartMark(
        const std::function<int(std::int16_t* destination, int maximum)>& readOutput);
    template <class Processor>
    int addAudioFromSoundProcessingBufferToSoundStartMark(Processor& processor) {
        return addAudioFromSoundProcessingBufferToSoundStartMark(
            [&processor](std::int16_t* d, int n) { return processor.readOutput(d, n); });
    }
    // Replay: copies min(count, recorded - start) samples from `startIndex`.
    int readAudioFromBuffer(std::int16_t* destination, std::uint32_t startIndex, int count) const;
    // The same for the output thread: -1, copying nothing, while another thread holds the lock.
    int tryReadAudioFromBuffer(std::int16_t* destination, std::uint32_t startIndex, int count) const;
    // A copy of the recorded samples.
    std::vector<std::int16_t> recordedAudio() const;

    // --- video export (see AnimRecordingExport) ---
    static constexpr const char* kConvertVideoStart = "kConvertVideoStart";
    static constexpr const char* kConvertVideoProgress = "kConvertVideoProgress";
    static constexpr const char* kConvertVideoProgressVal = "kConvertVideoProgressVal";
    static constexpr const char* kExportFolder = "kxarc";
    static constexpr const char* kFrameCacheFolder = "kxarl";
    static constexpr const char* kAudioFileName = "AR_Audio.wav";
    static constexpr const char* kMpeg4VideoFileName = "AR_Video.mp4";
    static constexpr const char* kAviVideoFileName = "AR_Video.avi";
    // ExportPlacing places these names alone. An export waits this long for
    // another process's lock on a folder it puts files in, then fails; a
    // start's clean-up waits kCleanUpWaitSeconds, then leaves it to the next.
    static constexpr double kExportFolderWaitSeconds = 30;
    static constexpr double kCleanUpWaitSeconds = 10;
    enum VideoConvertStatus : int {
        kVideoConvertNever = 0,
        kVideoConvertRunning = 1,
        kVideoConvertFinished = 2,
        kVideoConvertFailed = 3,  // failed or cancelled
    };
    // The export's own failures (the files' and writers' keep their domains).
    static constexpr const char* kErrorDomain = "AnimRecording";
    enum ErrorCode : long {
        kCannotMakeFolder = 1,  // the working folder or the export folder
        kSoundMissing = 2,      // the sound file is not there after writing it
        kCannotPlace = 3,       // the export cannot take its place in its folder
    };

    // Exports the last stopped recording: MPEG-4 (with "AR_Audio.wav") where
    // isFFmpegVideo(), else MJPEG AVI; blocking, on a background thread (its
    // priority lowered). videoConvertStatus() ends 2 with the file at
    // videoRecordingPath(), or 3 after a failure or a cancel (which counts
    // until the files take their places), leaving nothing of this instance's
    // in the export folder and another's files as they were. After a success
    // it returns at once; while an export runs it starts none, and `done`
    // follows the running one's, with its outcome (on the main loop where
    // called there, else on the thread that ends it). On the main thread it
    // never serves the loop inside it: while another process holds the
    // folder's lock it returns with status 1 and goes on from the loop once
    // the lock is free or the wait is over (app time held:
    // LockWaitContext::holdAppTime). `done` comes once the export is over,
    // before returning where nothing was waited for. The files are written in
    // this instance's working folder, the video checked whole, then placed
    // together (ExportPlacing, the video last): a cut-off export leaves no
    // file there, or a journal the next start finishes from, and never
    // mixes with another instance's files.
    void writeFilesForVideoEncoding(std::weak_ptr<VideoConvertProgressDelegate> receiver,
                                    std::function<void()> done = {});
    // The export folder's "AR_Video.mp4" or "AR_Video.avi".
    std::filesystem::path videoRecordingPath() const;
    // This instance's working copies of its last successful export's files,
    // the video first, whatever another instance exported since. None before
    // one or after deleteFilesForVideoEncoding.
    std::vector<std::filesystem::path> exportedFiles() const;
    // Removes this instance's export files: its working copies, the frame
    // cache and what it put in the export folder where still its own (from the
    // main loop while another process holds that folder's lock).
    void deleteFilesForVideoEncoding();
    // The app's start, before any export: ExportPlacing::finishAtStart.
    static void removeUnfinishedExport();
    static void deleteLayersDir();
    // The export folder, Caches "kxarc", with an optional component.
    static std::filesystem::path documentsPathAR(const std::string& component = {});
    // The frame cache "kxarl" in this instance's working folder, likewise.
    static std::filesystem::path layersPathAR(const std::string& component = {});
    // This instance's working folder, likewise.
    static std::filesystem::path workingPathAR(const std::string& component = {});
    // Makes the working folder (again) and holds its lock alone.
    static foundation::ErrorOr<void> makeWorkingFolder();
    // Writes "AR_Audio.wav" in the working folder, in place of an earlier one.
    foundation::ErrorOr<void> writeFilesForVideoEncodingFFMPEG();
    // The recorded samples as a mono 16-bit WAV at 44100 Hz.
    foundation::ErrorOr<void> writeSoundToWAVFileMono(const std::filesystem::path& path) const;
    void setCancelVideoConversion(bool cancel) { cancelVideoConversion_ = cancel; }
    bool cancelVideoConversion() const { return cancelVideoConversion_.load(); }
    int videoConvertStatus() const { return videoConvertStatus_.load(); }
    std::string processedVideoPath() const { return lockedCopy(processedVideoPath_); }
    std::string processedPosterImagePath() const { return lockedCopy(processedPosterImagePath_); }
    // Why the last export failed ("cancelled", "cannot write AR_Video.avi").
    foundation::OptError videoConvertFailure() const { return lockedCopy(videoConvertFailure_); }
    // What an export's files hold, counted as written: the recording's
    // pictures, the end card's after them, and the sound.
    struct ExportedLength {
        std::int64_t pictureFrames = 0;  // kFramesPerSecond a second
        std::int64_t endCardFrames = 0;
        std::int64_t soundSamples = 0;   // kSampleRate a second
        double pictureSeconds() const { return static_cast<double>(pictureFrames) / kFramesPerSecond; }
        double endCardSeconds() const { return static_cast<double>(endCardFrames) / kFramesPerSecond; }
        double soundSeconds() const { return static_cast<double>(soundSamples) / kSampleRate; }
    };
    // The last successful export's; none before one or after a failure.
    std::optional<ExportedLength> exportedLength() const { return lockedCopy(exportedLength_); }

    // --- settings and export state ---
    bool addFullPreRecordingSound() const { return lockedCopy(addFullPreRecordingSound_); }
    void setAddFullPreRecordingSound(bool v) { lockedSet(addFullPreRecordingSound_, v); }
    bool ffLayersTimeStampsWhenListening() const { return lockedCopy(ffLayersTimeStampsWhenListening_); }
    void setFfLayersTimeStampsWhenListening(bool v) { lockedSet(ffLayersTimeStampsWhenListening_, v); }
    bool isVideoProcessed() const { return isVideoProcessed_.load(); }
    // YES also makes the export folder's files this instance's (the sharing
    // screen reusing an earlier run's video), for deleteFilesForVideoEncoding.
    void setIsVideoProcessed(bool v);
    std::string videoEndingFrame() const { return lockedCopy(videoEndingFrame_); }
    void setVideoEndingFrame(const std::string& path) { lockedSet(videoEndingFrame_, path); }
    // Export options: the MPEG-4 frames' rotation code (0: as they are, the only
    // one written) and the aspect ratio (0: the device family's sizes, the only one).
    std::int32_t recordingTransform() const { return recordingTransform_.load(); }
    void setRecordingTransform(std::int32_t code) { recordingTransform_ = code; }
    std::int32_t recordingAspectRatio() const { return recordingAspectRatio_.load(); }
    void setRecordingAspectRatio(std::int32_t ratio) { recordingAspectRatio_ = ratio; }

    // --- helpers ---
    // The last folder name and the file name of a path ("NSNull" for none).
    static std::string getAnimFolderWithFileName(const std::optional<std::string>& path);
    static std::filesystem::path documentsPathAR_old(const std::string& component = {});
    // Layers at or above 1000 are not linked to the base layer.
    static bool isLayerLinkedToBaseLayer(std::int32_t layer) { return layer < 1000; }
    static bool isLayerSemiLinkedToBaseLayer(std::int32_t layer) { return layer > 9999; }

private:
    // Places the working files in the export folder as this instance's;
    // `then` may come from the main loop where the folder's lock was waited for.
    void publishExport(std::function<void(foundation::ErrorOr<void>)> then);
    // deleteFilesForVideoEncoding, then `then`.
    void removeOwnExportFiles(std::function<void()> then = {});
    // The rest of writeFilesForVideoEncoding once the last export has gone; its end.
    void writeExport(std::weak_ptr<VideoConvertProgressDelegate> receiver, std::function<void()> done);
    void endExport(foundation::ErrorOr<ExportedLength> written, std::function<void()> done);
    // lock_, held. Its first taker (not a nested one) writes the handed-over
    // audio in before anything else.
    class Locked {
    public:
        explicit Locked(const AnimRecording& recording);
        Locked(const AnimRecording& recording, std::try_to_lock_t);
        ~Locked();
        Locked(const Locked&) = delete;
        Locked& operator=(const Locked&) = delete;
        bool ownsLock() const { return lock_.owns_lock(); }

    private:
        void enter();
        AnimRecording& recording_;
        std::unique_lock<std::recursive_mutex> lock_;
    };

    // `field` read or written under lock_.
    template <class T>
    T lockedCopy(const T& field) const {
        Locked lock(*this);
        return field;
    }
    template <class T>
    void lockedSet(T& field, T value) {
        Locked lock(*this);
        field = std::move(value);
    }

    double now() const;
    // With lock_ held (the ...Locked ones too): appends what addAudio()
    // handed over meanwhile.
    void takeHandedOverAudio();
    int handOverAudio(const std::int16_t* samples, int count);
    // `time` is when the samples were added.
    int appendAudioLocked(const std::int16_t* samples, int count, double time);
    int readAudioLocked(std::int16_t* destination, std::uint32_t startIndex, int count) const;
    double recordingTimeLocked() const;
    void processImagesWithTime();
    void addImageLocked(const std::optional<std::string>& path, std::int32_t layer, AnimPoint position,
                        float opacity, double correction, AnimSize size);
    int clampFrame(double samples) const;

    mutable std::recursive_mutex lock_;
    int lockDepth_ = 0;  // under lock_: how many Locked hold it

    std::atomic<double> mEndTime_{0.0};
    double mStartTime_ = 0.0;
    double mStartListeningTime_ = 0.0;
    std::int32_t mStartListeningAudioFrame_ = -1;
    bool mDidStartToListen_ = false;
    double listeningLeftOut_ = 0.0;
    std::map<std::int32_t, std::vector<AnimRecordingImage>> mAnimationLayers_;
    std::vector<AnimLayeredImage> mImagePaths_;
    int mNumberOfFramesMax_ = 0;
    int mCurrentAudioFrame_ = 0;
    std::vector<std::int16_t> mAudioBuffer_;
    std::atomic<bool> isRecording_{false};
    bool didAddSoundWhileNotRecording_ = false;
    double mPreRecSoundStartTime_ = 0.0;
    std::atomic<bool> isAnimationReplay_{false};
    std::atomic<bool> recordingPaused_{false};
    bool addFullPreRecordingSound_ = false;
    std::atomic<bool> isVideoProcessed_{false};
    bool isFFmpegVideo_ = false;
    bool ffLayersTimeStampsWhenListening_ = false;
    std::map<std::int32_t, double> mAnimationLayerTotalListeningTime_;
    double lastBaseLayerTimestamp_ = 0.0;
    std::optional<std::string> lastPreRecBaseLayerImagePath_;
    std::string videoEndingFrame_;
    std::atomic<int> videoConvertStatus_{kVideoConvertNever};
    std::atomic<bool> cancelVideoConversion_{false};
    std::atomic<std::int32_t> recordingTransform_{0};
    std::atomic<std::int32_t> recordingAspectRatio_{0};
    std::string processedVideoPath_;
    std::string processedPosterImagePath_;
    foundation::OptError videoConvertFailure_;
    std::optional<ExportedLength> exportedLength_;
    // The `done`s of calls made while an export ran, each marked when it came
    // from the main loop; the status leaves "running" under the same mutex.
    struct ExportWaiter {
        std::function<void()> done;
        bool onMainLoop = false;
    };
    std::mutex exportWaitersMutex_;
    std::vector<ExportWaiter> exportWaiters_;

    ExportPlacing placing_;  // main thread: the placings and their lock waits

    // The hand-over ring: written by one output thread at a time (the flag),
    // emptied under lock_.
    std::unique_ptr<foundation::SpscFifo<std::int16_t>> handOver_;
    std::atomic<double> handOverSince_{0.0};  // when the first waiting sample came
    std::atomic_flag handOverWriter_;
};
