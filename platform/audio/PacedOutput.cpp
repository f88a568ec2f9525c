#include "platform/audio/PacedOutput.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/audio/ClockFollowers.h"

namespace audio {

// Paced on a given clock, a stream follows that clock (ClockFollower): it is
// caught up while it waits for a later time or has nothing to play, and the
// queue's callback thread has refilled what was played and told every stop
// (a busy machine that is slow to call back makes the run slower, never
// puts the rest of the sound or its end at a later clock time).
class PacedOutput::Stream : public OutputStream, public ClockFollower {
public:
    Stream(std::shared_ptr<PacedOutput> output, AudioOutputQueue& queue, const StreamBasicDescription& format)
        : output_(std::move(output)), queue_(queue), format_(format),
          followsClock_(output_->pacing() == Pacing::RealTime && static_cast<bool>(output_->clock_)) {
        if (followsClock_) clockfollowers::add(this);
        thread_ = std::thread([this] { run(); });
        pthread_setname_np(thread_.native_handle(), "paced-output");
    }

    bool caughtUpWith(double clockTime) const override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_) return true;
        // A callback that enqueues wakes the stream, which needs this lock:
        // the callbacks are looked at while the stream's state holds.
        if (!queue_.callbacksDone()) return false;
        if (!started_) return true;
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
        const bool realTime = output_->pacing() == Pacing::RealTime;
        const std::size_t frameBytes = format_.bytesPerFrame;
        // Real time: 10 ms per step, as a device's period.
        const std::size_t chunkFrames =
            realTime ? std::max<std::size_t>(1, static_cast<std::size_t>(format_.sampleRate / 100)) : 8192;
        std::vector<std::uint8_t> buffer(chunkFrames * frameBytes);
        bool idle = true;
        Clock::time_point origin;
        double clockOrigin = 0;
        std::uint64_t paced = 0;
        const auto& clock = output_->clock_;

        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            cv_.wait(lock, [&] { return closed_ || (started_ && (woken_ || queue_.isPlayable())); });
            if (closed_) break;
            woken_ = false;
            rendering_ = true;
            lock.unlock();
            std::size_t n = queue_.render(buffer.data(), buffer.size());
            if (n) output_->take(buffer.data(), n, format_);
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

    std::shared_ptr<PacedOutput> output_;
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

PacedOutput::PacedOutput(Pacing pacing, std::function<double()> clock) : pacing_(pacing), clock_(std::move(clock)) {}

std::unique_ptr<OutputStream> PacedOutput::makeStream(AudioOutputQueue& queue, const StreamBasicDescription& format) {
    return std::make_unique<Stream>(shared_from_this(), queue, format);
}

}  // namespace audio
