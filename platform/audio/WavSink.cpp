#include "platform/audio/WavSink.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <optional>
#include <thread>
#include <vector>

#include "platform/audio/ClockFollowers.h"

namespace audio {

// Paced on a given clock, a stream follows that clock (ClockFollower): it is
// caught up while it waits for a later time or has nothing to play.
class WavSink::Stream : public OutputStream, public ClockFollower {
public:
    Stream(std::shared_ptr<WavSink> sink, AudioOutputQueue& queue, const StreamBasicDescription& format)
        : sink_(std::move(sink)), queue_(queue), format_(format),
          followsClock_(sink_->pacing() == Pacing::RealTime && static_cast<bool>(sink_->clock_)) {
        if (followsClock_) clockfollowers::add(this);
        thread_ = std::thread([this] { run(); });
        pthread_setname_np(thread_.native_handle(), "wav-sink");
    }

    bool caughtUpWith(double clockTime) const override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_ || !started_) return true;
        if (rendering_) return false;
        if (waitingUntil_) return *waitingUntil_ > clockTime;
        return !woken_ && !queue_.isPlayable();
    }
    ~Stream() override {
        close();
        // Off the followers before its members go.
        if (followsClock_) clockfollowers::remove(this);
    }

    Status start() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            started_ = true;
            woken_ = true;
        }
        cv_.notify_all();
        return kNoErr;
    }

    void pause() override {
        std::unique_lock<std::mutex> lock(mutex_);
        started_ = false;
        cv_.wait(lock, [&] { return !rendering_; });
    }

    void close() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (closed_) return;
            closed_ = true;
        }
        cv_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    void wake() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            woken_ = true;
        }
        cv_.notify_all();
    }

private:
    void run() {
        using Clock = std::chrono::steady_clock;
        const bool realTime = sink_->pacing() == Pacing::RealTime;
        const std::size_t frameBytes = format_.bytesPerFrame;
        // Real time: 10 ms per step, as a device's period.
        const std::size_t chunkFrames =
            realTime ? std::max<std::size_t>(1, static_cast<std::size_t>(format_.sampleRate / 100)) : 8192;
        std::vector<std::uint8_t> buffer(chunkFrames * frameBytes);
        bool idle = true;
        Clock::time_point origin;
        double clockOrigin = 0;
        std::uint64_t paced = 0;
        const auto& clock = sink_->clock_;

        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            cv_.wait(lock, [&] { return closed_ || (started_ && (woken_ || queue_.isPlayable())); });
            if (closed_) break;
            woken_ = false;
            rendering_ = true;
            lock.unlock();
            std::size_t n = queue_.render(buffer.data(), buffer.size());
            if (n) sink_->write(buffer.data(), n, format_);
            lock.lock();
            rendering_ = false;
            cv_.notify_all();
            if (!realTime) continue;
            if (n == 0) {
                idle = true;
                continue;
            }
            if (idle) {
                origin = Clock::now();
                if (clock) clockOrigin = clock();
                paced = 0;
                idle = false;
            }
            paced += n / frameBytes;
            if (clock) {
                const double clockDue = clockOrigin + static_cast<double>(paced) / format_.sampleRate;
                waitingUntil_ = clockDue;
                clockfollowers::changed();
                while (!closed_ && started_ && clock() < clockDue)
                    cv_.wait_for(lock, std::chrono::milliseconds(2), [&] { return closed_ || !started_; });
                waitingUntil_.reset();
                continue;
            }
            auto due = origin + std::chrono::duration_cast<Clock::duration>(
                                    std::chrono::duration<double>(paced / format_.sampleRate));
            cv_.wait_until(lock, due, [&] { return closed_ || !started_; });
        }
    }

    std::shared_ptr<WavSink> sink_;
    AudioOutputQueue& queue_;
    const StreamBasicDescription format_;
    const bool followsClock_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool started_ = false;
    bool woken_ = false;
    bool rendering_ = false;
    bool closed_ = false;
    std::optional<double> waitingUntil_;  // waits for the clock to pass this time
    std::thread thread_;
};

std::shared_ptr<WavSink> WavSink::create(const std::filesystem::path& path, Pacing pacing,
                                         std::function<double()> clock) {
    return std::shared_ptr<WavSink>(new WavSink(path, pacing, std::move(clock)));
}

WavSink::WavSink(const std::filesystem::path& path, Pacing pacing, std::function<double()> clock)
    : path_(path), pacing_(pacing), clock_(std::move(clock)) {}

WavSink::~WavSink() {
    // The first failure stays readable through error() until here; no one is left to ask.
    static_cast<void>(finish());
}

Status WavSink::open(const StreamBasicDescription& format, AudioOutputQueue& queue,
                     std::unique_ptr<OutputStream>& stream) {
    if (!isSupportedQueueFormat(format) || format.channelsPerFrame > 0xffff) return kErrFormatNotSupported;
    const auto rate = static_cast<std::uint32_t>(format.sampleRate);
    const auto channels = static_cast<std::uint16_t>(format.channelsPerFrame);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (finished_) return kErrFile;
        if (!opened_) {
            if (static_cast<double>(rate) != format.sampleRate) return kErrFormatNotSupported;
            if (auto opened = writer_.open(path_, rate, channels); opened.isError()) {
                error_ = opened.releaseError();
                return kErrFile;
            }
            opened_ = true;
            rate_ = rate;
            channels_ = channels;
        } else if (static_cast<double>(rate_) != format.sampleRate || channels_ != channels) {
            return kErrFormatNotSupported;
        }
    }
    stream = std::make_unique<Stream>(shared_from_this(), queue, format);
    return kNoErr;
}

void WavSink::write(const void* data, std::size_t bytes, const StreamBasicDescription& format) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (finished_ || !writer_.isOpen()) return;
    const std::size_t frames = bytes / format.bytesPerFrame;
    foundation::ErrorOr<void> appended;
    if (format.formatFlags & kFormatFlagIsFloat) {
        const auto* f = static_cast<const float*>(data);
        std::vector<std::int16_t> converted(frames * format.channelsPerFrame);
        for (std::size_t i = 0; i < converted.size(); ++i) converted[i] = floatToInt16(f[i]);
        appended = writer_.append(converted.data(), frames);
    } else {
        appended = writer_.append(static_cast<const std::int16_t*>(data), frames);
    }
    if (!error_) error_ = foundation::errorOf(appended);
}

std::uint64_t WavSink::framesWritten() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return writer_.framesWritten();
}

foundation::ErrorOr<void> WavSink::finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!finished_) {
        finished_ = true;
        if (writer_.isOpen())
            if (auto closed = writer_.close(); !error_) error_ = foundation::errorOf(closed);
    }
    if (error_) return *error_;
    return {};
}

foundation::OptError WavSink::error() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

}  // namespace audio
