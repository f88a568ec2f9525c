#pragma once

// The process-wide session recorder. While the user's recording is on it
// collects what the character screen shows and plays: every frame image path
// the animation engine puts on screen (a base layer and numbered overlay
// layers, stamped with the recording clock) and every sample the player sends
// to the speaker (44100 Hz mono 16-bit). Listening time is cut out of the
// recording clock and the character's answer is inserted where listening
// began. At stop the timelines become one frame per 0.1 s and the audio is cut
// to match; the recording can then be replayed and exported.
//
// Threads: the main thread drives it; the player's output thread adds audio
// and, during replay, reads it; the video export runs on a background thread
// of its caller. One recursive lock guards the state. The output thread never
// waits for it: audio it adds while the lock is taken goes through a ring
// reserved up front, written in by the lock's next holder before anything
// else; a replay read answers "busy" instead (tryReadAudioFromBuffer).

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

// The longest recording in seconds and the moment the count-down starts,
// written each time a recorder is created; read by the record-button loop.
// Per app context.
std::atomic<int>& maxRecordingSeconds();
std::atomic<int>& countdownStartSeconds();

class AnimRecording {
public:
    static constexpr int kSampleRate = 44100;
    static constexpr double kFramesPerSecond = 10.0;

    // What the recorder asks of the layers above it (the application
    // delegate, the animation engine), optional in the app context: without
    // it MPEG-4 writing is what KxVideoConverter's probe says, the app id is
    // "" and there is no rest frame.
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
        // A frame image file at the screen's scale
        // (SoundAnimation::loadImageFromPathRetina); any thread: the export
        // calls it. Default: the file at scale 1.
        virtual ui::ImagePtr loadImageFromPathRetina(const std::string& path) const;
    };
    // Marks the required hooks in the context, for Context::verify() at start-up.
    static void declareRequiredHooks(foundation::Context& context);
    // The installed environment, else the defaults.
    static std::shared_ptr<const Environment> environment();

    // The shared recorder of the app context, created on first use. Users
    // hold the answer while they use it; a released recorder lives on until
    // its last user lets go.
    static std::shared_ptr<AnimRecording> sharedRecording();
    // Forgets the shared recorder; the next sharedRecording() builds a fresh one.
    static void releaseSharedRecording();
    // Where the app context keeps the shared recorder. A thread that must not
    // look anything up (the player's output thread) is handed it once: once
    // the recorder exists, current() takes no lock.
    class SharedSlot {
    public:
        std::shared_ptr<AnimRecording> current();
        // The recorder if it exists; never creates one (the player's output
        // thread, which must not allocate or delete folders).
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

    // Loads a recorded frame image through the installed frame loader (main
    // thread); throws foundation::MissingService when none is installed.
    static ui::ImagePtr loadCachedImageWithPath(const std::string& path);

    // Creation: clears the export's frame cache, sets the length limit and
    // allocates the audio buffer of (limit + 11) s.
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
    // After markRecordingStop, while still recording: the answer's talk
    // frames. Each frame `nextTalkFrame` gives is added and the stopped clock
    // moved on by one frame, until `isOutOfSoundBins` reports the talk
    // animation's mouth levels used up, and then three frames more; never
    // past the audio the buffer can hold. Answers the frames added.
    int addTalkFramesAfterStop(const std::function<std::optional<std::string>()>& nextTalkFrame,
                               const std::function<bool()>& isOutOfSoundBins);

    // --- queries ---
    bool isRecording() const { return isRecording_.load(); }
    bool recordingPaused() const { return recordingPaused_.load(); }
    bool isAnimationReplay() const { return isAnimationReplay_.load(); }
    bool isEndTimeSet() const { return mEndTime_.load() != 0.0; }
    double recordingTime() const;
    double listeningTime() const;
    // Seconds of listening cut out of the recording clock since the
    // recording started.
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
    // Nulls overlay entries whose time lies between the two dates on the
    // recording clock, ends included.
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
    // handed over (up to kHandOverSamples waiting at a time; what does not fit
    // is dropped and not counted) and appended when the lock is next taken,
    // unless the recording has stopped by then. A forced add waits.
    int addAudio(const std::int16_t* samples, int count, bool forceAdd = false);
    // Re-aligns the audio write position to the recording clock.
    void clearAudioBufferFromRecordingTime(bool force);
    void updateAudioBufferFromRecordingTime(bool force);
    // Inserts the processor's answer (read through `readOutput(destination,
    // maximum)`, record-rate samples) at the listening mark, each sample
    // repeated by the upsample factor, cut at the end of the buffer. Answers
    // the 44100 Hz samples written; 0 without a mark.
    int addAudioFromSoundProcessingBufferToSoundStartMark(
        const std::function<int(std::int16_t* destination, int maximum)>& readOutput);
    template <class Processor>
    int addAudioFromSoundProcessingBufferToSoundStartMark(Processor& processor) {
        return addAudioFromSoundProcessingBufferToSoundStartMark(
            [&processor](std::int16_t* d, int n) { return processor.readOutput(d, n); });
    }
    // Replay: copies min(count, recorded - start) samples from `startIndex`.
    int readAudioFromBuffer(std::int16_t* destination, std::uint32_t startIndex, int count) const;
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
    // ExportPlacing places these names alone; the video is staged in the
    // working folder (foundation::stagedNameFor) until it is whole.
    // Seconds an export waits for the lock of a folder it puts its files in
    // (the export folder, an --export folder) while another process holds
    // it, before it fails; a start's clean-up waits kCleanUpWaitSeconds for
    // the export folder's, then leaves it to the next start.
    static constexpr double kExportFolderWaitSeconds = 30;
    static constexpr double kCleanUpWaitSeconds = 10;
    enum VideoConvertStatus : int {
        kVideoConvertNever = 0,
        kVideoConvertRunning = 1,
        kVideoConvertFinished = 2,
        kVideoConvertFailed = 3,  // failed or cancelled
    };
    // The export's own failures (those of the files module and the writers
    // keep their domains).
    static constexpr const char* kErrorDomain = "AnimRecording";
    enum ErrorCode : long {
        kCannotMakeFolder = 1,  // the working folder or the export folder
        kSoundMissing = 2,      // the sound file is not there after writing it
        kCannotPlace = 3,       // the export cannot take its place in its folder
    };

    // Exports the last stopped recording: MPEG-4 (with "AR_Audio.wav") where
    // isFFmpegVideo(), else MJPEG AVI. Blocking: run it on a background
    // thread (whose priority it lowers). The outcome is videoConvertStatus():
    // 2 with the file at videoRecordingPath(), or 3 after a failure or a
    // cancel, which leave nothing of this instance's in the export folder and
    // another's files there as they were (a cancel counts until the files
    // take their places). A call after a success returns at once; one while
    // an export runs starts none, and its `done` follows the running call's,
    // with that outcome (on the main loop where called on it, else on the
    // thread that ends the export). On the main thread (a scripted export)
    // it never serves the main loop inside it: while another process holds
    // the export folder's lock it returns with status 1 and goes on from the
    // main loop once the lock is free or the wait is over (app time held:
    // foundation::LockWaitContext::holdAppTime). `done` comes once the export
    // is over: before returning where nothing was waited for, and always on a
    // background thread. The files are written in this instance's working
    // folder, the video checked whole, and only then placed in the export
    // folder together (ExportPlacing, the video last): an export cut off
    // leaves no file there, or a journal the next start finishes from, and
    // never mixes with another instance's files.
    void writeFilesForVideoEncoding(std::weak_ptr<VideoConvertProgressDelegate> receiver,
                                    std::function<void()> done = {});
    // The export folder's "AR_Video.mp4" or "AR_Video.avi".
    std::filesystem::path videoRecordingPath() const;
    // This instance's copies of the files of its last successful export,
    // the video first, in its working folder: what it exported, whatever
    // another instance has put in the export folder since. None before a
    // successful export or after deleteFilesForVideoEncoding.
    std::vector<std::filesystem::path> exportedFiles() const;
    // Removes this instance's export files: those it put in the export folder
    // (unless another instance's have taken their place), its working copies
    // and the frame cache folder; those in the export folder go from the main
    // loop where the main thread finds its lock held by another process.
    void deleteFilesForVideoEncoding();
    // The start's clean-up of what a cut-off export left (ExportPlacing::
    // finishAtStart). For the app's start, before any export runs.
    static void removeUnfinishedExport();
    static void deleteLayersDir();
    // The export folder, Caches "kxarc", with an optional component.
    static std::filesystem::path documentsPathAR(const std::string& component = {});
    // The frame cache "kxarl" in this instance's working folder, likewise.
    static std::filesystem::path layersPathAR(const std::string& component = {});
    // This instance's working folder, likewise.
    static std::filesystem::path workingPathAR(const std::string& component = {});
    // Makes the working folder (again) and holds its lock alone; fails when
    // it cannot (the reason names the folder).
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
    // Why the last export failed ("cancelled", "cannot write AR_Video.avi");
    // none after a successful one.
    foundation::OptError videoConvertFailure() const { return lockedCopy(videoConvertFailure_); }
    // What the files of an export hold, counted as they were written: the
    // recording's pictures, the end card's after them, and the sound (in
    // "AR_Audio.wav" and the MPEG-4, or in the AVI).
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
    // The same for the output thread: -1 at once, copying nothing, while
    // another thread holds the lock.
    int tryReadAudioFromBuffer(std::int16_t* destination, std::uint32_t startIndex, int count) const;

    // Two seconds of audio can wait to be handed over.
    static constexpr int kHandOverSamples = 2 * kSampleRate;

    // --- settings and export state ---
    bool addFullPreRecordingSound() const { return lockedCopy(addFullPreRecordingSound_); }
    void setAddFullPreRecordingSound(bool v) { lockedSet(addFullPreRecordingSound_, v); }
    bool ffLayersTimeStampsWhenListening() const { return lockedCopy(ffLayersTimeStampsWhenListening_); }
    void setFfLayersTimeStampsWhenListening(bool v) { lockedSet(ffLayersTimeStampsWhenListening_, v); }
    bool isVideoProcessed() const { return isVideoProcessed_.load(); }
    // YES also makes the files in the export folder this instance's, as if
    // its export had put them there (the sharing screen reusing the video
    // an earlier run exported): deleteFilesForVideoEncoding removes them.
    void setIsVideoProcessed(bool v);
    std::string videoEndingFrame() const { return lockedCopy(videoEndingFrame_); }
    void setVideoEndingFrame(const std::string& path) { lockedSet(videoEndingFrame_, path); }
    // Export options. The rotation code of the MPEG-4 frames (0: as they
    // are, the only code the writer takes) and the aspect ratio (0: the
    // frame sizes of the device family, the only value there is).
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
    // Places the export's working files in the export folder, the video last
    // (ExportPlacing), as this instance's. `then` gets the outcome (from the
    // main loop where the folder's lock was waited for there).
    void publishExport(std::function<void(foundation::ErrorOr<void>)> then);
    // Removes the export's working copies and what publishExport put in the
    // export folder, where still there (see deleteFilesForVideoEncoding);
    // then `then`.
    void removeOwnExportFiles(std::function<void()> then = {});
    // The rest of writeFilesForVideoEncoding once the last export has gone.
    void writeExport(std::weak_ptr<VideoConvertProgressDelegate> receiver, std::function<void()> done);
    // The export's end, with what it wrote or why it failed.
    void endExport(foundation::ErrorOr<ExportedLength> written, std::function<void()> done);
    // lock_, held. Whoever takes it first (not again from inside) writes
    // the handed-over audio in before anything else.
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
    // With lock_ held: appends what addAudio() handed over meanwhile.
    void takeHandedOverAudio();
    int handOverAudio(const std::int16_t* samples, int count);
    // With lock_ held; `time` is when the samples were added.
    int appendAudioLocked(const std::int16_t* samples, int count, double time);
    int readAudioLocked(std::int16_t* destination, std::uint32_t startIndex, int count) const;
    // With lock_ held.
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
    // The `done`s of the calls made while an export ran (see
    // writeFilesForVideoEncoding), and whether each came from the main loop.
    // The status goes from running to its outcome under the same mutex.
    struct ExportWaiter {
        std::function<void()> done;
        bool onMainLoop = false;
    };
    std::mutex exportWaitersMutex_;
    std::vector<ExportWaiter> exportWaiters_;

    // The placing of the main thread's exports in the export folder, and
    // their waits for its lock (main thread).
    ExportPlacing placing_;

    // The hand-over ring: written by one output thread at a time (the flag),
    // emptied under lock_.
    std::unique_ptr<foundation::SpscFifo<std::int16_t>> handOver_;
    std::atomic<double> handOverSince_{0.0};  // when the first waiting sample came
    std::atomic_flag handOverWriter_;
};
