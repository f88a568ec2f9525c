#pragma once

// The platform's movie player: plays a video file (anything libavformat
// reads, MPEG-4 with H.264 and AAC above all) into an image view, aspect fit,
// with its sound through an audio output queue in the playback format
// (44100 Hz mono 16-bit), so that the device, the WAV sink or a test back end
// takes it. Decoding runs on a worker of the player's own that keeps a
// bounded queue of frames ahead; frames are shown on the main run loop's
// clock, each from its presentation time on.
//
// An unreadable file leaves the player stopped with an error; asked to play,
// it reports the state change and the end (reason: error) on the loop.
//
// Notifications (object: the player): kPlaybackStateDidChangeNotification on
// every state change, kPlaybackDidFinishNotification when the video ended or
// failed (user info kFinishReasonKey: 0 ended, 1 error). A player that
// repeats does not finish.
//
// Threads: main thread only; the decoder and the audio callbacks run on
// threads of their own.
#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/foundation/Error.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ImageView.h"

namespace audio {
class OutputBackend;
}

namespace media {

class MoviePlayer : public foundation::RunLoopTarget {
public:
    static constexpr const char* kPlaybackStateDidChangeNotification = "MPMoviePlayerPlaybackStateDidChangeNotification";
    static constexpr const char* kPlaybackDidFinishNotification = "MPMoviePlayerPlaybackDidFinishNotification";
    static constexpr const char* kFinishReasonKey = "MPMoviePlayerPlaybackDidFinishReasonUserInfoKey";
    static constexpr const char* kErrorDomain = "media.movieplayer";
    static constexpr int kSampleRate = 44100;

    enum class PlaybackState { Stopped, Playing, Paused };
    enum class RepeatMode { None, One };
    enum FinishReason { kFinishedPlaybackEnded = 0, kFinishedPlaybackError = 1 };
    enum ErrorCode : long { kErrorUnreadable = 1, kErrorNoVideo = 2 };

    // `backend`: where the sound goes (none: the app context's default; no
    // default: the video plays without sound).
    explicit MoviePlayer(std::filesystem::path file, std::shared_ptr<audio::OutputBackend> backend = nullptr);
    ~MoviePlayer() override;
    MoviePlayer(const MoviePlayer&) = delete;
    MoviePlayer& operator=(const MoviePlayer&) = delete;

    // The view the frames appear in (aspect fit, black behind).
    const std::shared_ptr<ui::ImageView>& view() const { return view_; }
    void setRepeatMode(RepeatMode mode) { repeat_ = mode; }
    RepeatMode repeatMode() const { return repeat_; }
    void setShouldAutoplay(bool on) { autoplay_ = on; }
    bool shouldAutoplay() const { return autoplay_; }

    // Opens the file and starts decoding; plays when autoplay is on. Once.
    void prepareToPlay();
    bool isPreparedToPlay() const;
    // Prepares when needed, then plays from where it stands.
    void play();
    void pause();
    // Back to the start, stopped.
    void stop();

    PlaybackState playbackState() const { return state_; }
    // Seconds from the start of the video.
    double currentPlaybackTime() const;
    double duration() const;
    const foundation::OptError& error() const { return error_; }
    // The presentation time of the frame on show, and how many were shown.
    double shownFrameTime() const { return shownFrameTime_; }
    std::int64_t framesShown() const { return framesShown_; }
    // The presentation time up to which decoded frames wait (tests: the
    // decoder's lead), and whether the decoder reached the end.
    double decodedUntil() const;

    struct Decoder;
    struct Sound;

private:
    void setState(PlaybackState state);
    void tick();
    void finish();
    void failLater();
    void startClock();
    void stopClock();

    std::filesystem::path file_;
    std::shared_ptr<audio::OutputBackend> backend_;
    std::shared_ptr<ui::ImageView> view_;
    std::shared_ptr<Decoder> decoder_;
    std::unique_ptr<Sound> sound_;
    RepeatMode repeat_ = RepeatMode::None;
    bool autoplay_ = true;
    bool prepared_ = false;
    PlaybackState state_ = PlaybackState::Stopped;
    foundation::OptError error_;
    double clockStart_ = 0;   // loop time at which position 0 would have been
    double position_ = 0;     // while not playing
    double shownFrameTime_ = -1;
    std::int64_t framesShown_ = 0;
    foundation::RunLoop::TimerId timer_ = 0;
};

}  // namespace media
