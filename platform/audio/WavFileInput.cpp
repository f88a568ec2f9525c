// The WAV file played in as the microphone.
//
// One file is shared by every queue of the process: its position carries
// over from one queue to the next. Paced, it plays on its clock only while
// the app takes it: while no queue captures (the app's microphone is
// closed), the file waits, and the next queue goes on from there. A queue
// that waits for the app to hand back a buffer (the app is busy) reads on
// from where it was once it has one, and when it stops meanwhile, what the
// app did not take waits for the next queue. So a busy or loaded machine
// hears the whole file, as a fast run does, whatever it was doing when the
// file would have spoken. It is opened once, by the first queue
// that starts (and again only after a rewind), and stays open: the queues
// that follow read on through the same reader, so a file removed or
// replaced meanwhile goes on as it was when it was opened. Each queue reads
// it as it plays and converts it to the queue's format block by block:
// memory stays the same whatever the file's length, and a file whose
// conversion would be huge (a low rate played into a high one) costs only
// the blocks actually delivered. What is wrong with the file is known when
// the first queue starts.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "platform/audio/AudioConvert.h"
#include "platform/audio/ClockFollowers.h"
#include "platform/audio/InputBackend.h"
#include "platform/audio/WavReader.h"
#include "platform/foundation/Log.h"

namespace audio {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Output frames converted at a time: bounds the scratch memory of a read.
constexpr std::size_t kBlockFrames = 4096;

// The open file: a reader that one queue at a time reads from (a queue's
// thread may still be reading while the next queue starts).
struct SharedReader {
    std::mutex mutex;
    std::unique_ptr<WavReader> reader;

    std::size_t read(std::size_t first, std::size_t count, float* out) {
        std::lock_guard lock(mutex);
        return reader->read(first, count, out);
    }
    foundation::OptError failure() {
        std::lock_guard lock(mutex);
        return reader->failure();
    }
};

// The file, shared by all queues.
struct WavTrack {
    std::mutex mutex;
    std::filesystem::path path;
    std::shared_ptr<SharedReader> reader;  // open for `path` since its first start
    bool loaded = false;                 // a queue has started playing `path`
    foundation::OptError error;          // why the last start could not read the file
    double position = 0.0;               // seconds of the file consumed
    bool finished = false;
};

WavTrack& track() {
    static WavTrack t;
    return t;
}

class WavFileInput final : public InputBackend {
public:
    explicit WavFileInput(const InputConfig& config)
        : path_(config.wavPath), paced_(config.paced), clock_(config.clock) {}

    foundation::ErrorOr<void> start(const StreamBasicDescription& format) override {
        std::shared_ptr<SharedReader> opened;
        double startSeconds = 0.0;
        {
            WavTrack& t = track();
            std::lock_guard lock(t.mutex);
            if (!t.loaded || t.path != path_) {
                t.path = path_;
                t.loaded = true;
                t.position = 0.0;
                t.finished = false;
                t.reader.reset();
            }
            if (!t.reader) {
                auto read = WavReader::open(path_);
                if (read.isError()) {
                    t.error = read.error();
                    return inputStartError(kErrFile, read.error().message);
                }
                t.reader = std::make_shared<SharedReader>();
                t.reader->reader = read.releaseValue();
            }
            if (!reader_)
                opened = t.reader;
            t.error.reset();
            startSeconds = t.position;
            // Paced, the file goes on from where the last queue left it, on
            // the clock from now.
            if (paced_)
                origin_ = clockNow() - startSeconds;
        }
        std::lock_guard lock(mutex_);
        if (opened)
            reader_ = std::move(opened);
        SharedReader* shared = reader_.get();
        const WavReader& reader = *shared->reader;  // its header does not change
        converter_ = SampleConverter(
            [shared](std::size_t first, std::size_t count, float* out) { shared->read(first, count, out); },
            static_cast<std::size_t>(reader.frames()), reader.format().channels, reader.format().sampleRate,
            format.channelsPerFrame, format.sampleRate);
        converter_.reserve(kBlockFrames);
        scratch_.resize(kBlockFrames * format.channelsPerFrame);
        format_ = format;
        bytesPerFrame_ = format.bytesPerFrame;
        rate_ = format.sampleRate;
        totalFrames_ = converter_.outputFrames();
        position_ = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::llround(startSeconds * rate_)),
                                            totalFrames_);
        capturing_ = true;
        cancelled_ = false;
        if (position_ >= totalFrames_)
            markEnded();
        return {};
    }

    void stopCapture() override {
        std::lock_guard lock(mutex_);
        if (capturing_ && paced_) {
            // What the clock has passed counts as captured, up to one read
            // beyond what was read (the buffer being filled); the rest waits
            // for the next queue (what the clock passed while the app kept
            // the queue's buffers: it took nothing then).
            capturedLimit_ = std::min<std::uint64_t>({framesByNow(), position_ + readFrames_, totalFrames_});
        }
        capturing_ = false;
        cv_.notify_all();
    }

    void discard() override {
        std::lock_guard lock(mutex_);
        if (paced_)
            capturedLimit_ = position_;
    }

    std::uint32_t read(void* dst, std::uint32_t frames) override {
        std::unique_lock lock(mutex_);
        if (!reader_)
            return 0;
        std::uint64_t limit = totalFrames_;
        if (paced_) {
            if (capturing_) {
                // The buffer is full once the clock has passed its last frame.
                const std::uint64_t want = std::min<std::uint64_t>(position_ + frames, totalFrames_);
                const double due = origin_ + static_cast<double>(want) / rate_;
                readFrames_ = frames;
                waitForClock(lock, due);
                if (cancelled_)
                    return 0;
                limit = capturing_ ? want : std::min<std::uint64_t>(capturedLimit_, totalFrames_);
            } else {
                limit = std::min<std::uint64_t>(capturedLimit_, totalFrames_);
            }
        } else if (cancelled_ || !capturing_) {
            return 0;
        }
        const std::uint64_t n = limit > position_ ? std::min<std::uint64_t>(frames, limit - position_) : 0;
        auto* out = static_cast<std::uint8_t*>(dst);
        for (std::uint64_t done = 0; done < n;) {
            const std::size_t block = converter_.convert(static_cast<std::size_t>(position_ + done),
                                                         std::min<std::size_t>(kBlockFrames, n - done),
                                                         scratch_.data());
            if (block == 0)
                break;
            encodeSamples(scratch_.data(), block * format_.channelsPerFrame, format_, out + done * bytesPerFrame_);
            done += block;
        }
        if (!failureLogged_) {
            if (const auto failure = reader_->failure()) {
                // Changed under the queue since it started: what is missing plays as silence.
                failureLogged_ = true;
                foundation::Log::write("The microphone file plays silence where it cannot be read: " +
                                       failure->message);
            }
        }
        position_ += n;
        {
            WavTrack& t = track();
            std::lock_guard trackLock(t.mutex);
            t.position = static_cast<double>(position_) / rate_;
        }
        if (position_ >= totalFrames_)
            markEnded();
        return static_cast<std::uint32_t>(n);
    }

    void cancel() override {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        cv_.notify_all();
    }

    bool ended() const override {
        std::lock_guard lock(mutex_);
        return ended_;
    }

    bool followsClock() const override { return paced_ && static_cast<bool>(clock_); }

    bool waitingForClockAfter(double clockTime) const override {
        std::lock_guard lock(mutex_);
        return waitingUntil_ && *waitingUntil_ > clockTime;
    }

    void endDelivered() override {
        WavTrack& t = track();
        std::lock_guard trackLock(t.mutex);
        t.finished = true;
    }

private:
    // Seconds on the pacing clock: the configured one, else real time.
    double clockNow() const {
        if (clock_)
            return clock_();
        return std::chrono::duration<double>(SteadyClock::now().time_since_epoch()).count();
    }

    // Waits until the pacing clock reaches `due` or capturing ends. Real
    // time is waited for exactly; another clock is looked at every
    // kInputClockPollSeconds, as nothing tells when it moves.
    void waitForClock(std::unique_lock<std::mutex>& lock, double due) {
        auto over = [this] { return cancelled_ || !capturing_; };
        if (!clock_) {
            const double left = due - clockNow();
            if (left > 0)
                cv_.wait_for(lock, std::chrono::duration<double>(left), over);
            return;
        }
        // While it waits, a driver of the clock may move on (ClockFollower).
        waitingUntil_ = due;
        clockfollowers::changed();
        while (!over() && clockNow() < due)
            cv_.wait_for(lock, std::chrono::duration<double>(kInputClockPollSeconds), over);
        waitingUntil_.reset();
    }

    std::uint64_t framesByNow() const {
        const double elapsed = clockNow() - origin_;
        return elapsed <= 0.0 ? 0 : static_cast<std::uint64_t>(elapsed * rate_);
    }

    // The file is read to its end; it counts as finished once the queue has
    // delivered that end (endDelivered).
    void markEnded() { ended_ = true; }

    const std::filesystem::path path_;
    const bool paced_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::shared_ptr<SharedReader> reader_;   // the track's, from the first start on
    bool failureLogged_ = false;
    SampleConverter converter_;
    std::vector<float> scratch_;             // one block of converted frames
    StreamBasicDescription format_{};
    std::uint32_t bytesPerFrame_ = 0;
    double rate_ = 0.0;
    std::uint64_t totalFrames_ = 0;
    std::uint64_t position_ = 0;
    std::uint64_t capturedLimit_ = 0;
    const std::function<double()> clock_;
    double origin_ = 0.0;                 // the file's start on the pacing clock (paced)
    std::uint64_t readFrames_ = 0;        // frames the queue reads at a time (its latest read)
    std::optional<double> waitingUntil_;  // a read waits for the clock to pass this time
    bool capturing_ = false;
    bool cancelled_ = false;
    bool ended_ = false;
};

}  // namespace

std::unique_ptr<InputBackend> makeWavFileInput(const InputConfig& config) {
    return std::make_unique<WavFileInput>(config);
}

foundation::OptError inputFileError() {
    WavTrack& t = track();
    std::lock_guard lock(t.mutex);
    return t.error;
}

foundation::OptError inputFileReadFailure() {
    std::shared_ptr<SharedReader> reader;
    {
        WavTrack& t = track();
        std::lock_guard lock(t.mutex);
        reader = t.reader;
    }
    return reader ? reader->failure() : foundation::OptError{};
}

bool inputFileFinished() {
    WavTrack& t = track();
    std::lock_guard lock(t.mutex);
    return t.finished;
}

void rewindInputFile() {
    WavTrack& t = track();
    std::lock_guard lock(t.mutex);
    t.loaded = false;
    t.reader.reset();  // opened again by the next start
    t.error.reset();
    t.position = 0.0;
    t.finished = false;
}

}  // namespace audio
