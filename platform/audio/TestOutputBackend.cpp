/*
 * Keeps a list of the open streams and plays from the last one only when a test asks. playBuffer()
 * and playFrames() take the lock, pick the newest stream and have render() pull bytes from its
 * queue, turn them into 16-bit samples, add them to the caller's result and to played_, and wait
 * for the queue's callbacks, so that a refill is queued before the next step. The streams play
 * nothing themselves: they answer the failure set for a start and leave the list when closed.
 */
#include "platform/audio/TestOutputBackend.h"

#include <algorithm>

namespace audio {

class TestOutputBackend::Stream : public OutputStream {
public:
    Stream(std::shared_ptr<TestOutputBackend> backend, AudioOutputQueue& queue, bool floatSamples)
        : backend_(std::move(backend)), queue_(queue), floatSamples_(floatSamples) {}
    ~Stream() override { close(); }

    Status start() override {
        std::lock_guard<std::recursive_mutex> lock(backend_->mutex_);
        // A failure set by the test is used once: it is cleared here, so the next start succeeds.
        if (backend_->failStart_ != kNoErr) {
            Status st = backend_->failStart_;
            backend_->failStart_ = kNoErr;
            return st;
        }
        return kNoErr;
    }
    void pause() override {}
    void close() override {
        if (closed_) return;
        // The destructor closes again, so only the first call takes the stream off the list.
        closed_ = true;
        backend_->closed(this);
    }

    AudioOutputQueue& queue() { return queue_; }
    bool floatSamples() const { return floatSamples_; }

private:
    std::shared_ptr<TestOutputBackend> backend_;
    AudioOutputQueue& queue_;
    bool floatSamples_;
    bool closed_ = false;
};

std::shared_ptr<TestOutputBackend> TestOutputBackend::create() {
    return std::shared_ptr<TestOutputBackend>(new TestOutputBackend());
}

Status TestOutputBackend::open(const StreamBasicDescription& format, AudioOutputQueue& queue,
                               std::unique_ptr<OutputStream>& stream) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (failOpen_ != kNoErr) {
        Status st = failOpen_;
        failOpen_ = kNoErr;
        return st;
    }
    auto s = std::make_unique<Stream>(shared_from_this(), queue, (format.formatFlags & kFormatFlagIsFloat) != 0);
    // A bare pointer, since the caller gets the ownership; it stays valid because the stream
    // removes itself in close(), at the latest from its destructor.
    streams_.push_back(s.get());
    ++opened_;
    stream = std::move(s);
    return kNoErr;
}

void TestOutputBackend::failNextOpen(Status status) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    failOpen_ = status;
}

void TestOutputBackend::failNextStart(Status status) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    failStart_ = status;
}

void TestOutputBackend::closed(Stream* stream) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    streams_.erase(std::remove(streams_.begin(), streams_.end(), stream), streams_.end());
}

// The caller holds mutex_. Once the newest stream closes, the latest one still open takes its
// place.
TestOutputBackend::Stream* TestOutputBackend::newest() const {
    return streams_.empty() ? nullptr : streams_.back();
}

AudioOutputQueue* TestOutputBackend::currentQueue() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Stream* s = newest();
    return s ? &s->queue() : nullptr;
}

// The caller holds mutex_. Answers the bytes the queue gave, which may be fewer than asked.
std::size_t TestOutputBackend::render(std::size_t bytes, std::vector<std::int16_t>& out) {
    Stream* s = newest();
    if (!s || bytes == 0) return 0;
    std::vector<std::uint8_t> raw(bytes);
    std::size_t n = s->queue().render(raw.data(), bytes);
    raw.resize(n);
    std::vector<std::int16_t> chunk;
    if (s->floatSamples()) {
        // Kept as 16-bit for comparison.
        const auto* f = reinterpret_cast<const float*>(raw.data());
        // 0.5 becomes 16383 (16383.5 cut off), and 2.0 is held at 32767.
        for (std::size_t i = 0; i < n / sizeof(float); ++i)
            chunk.push_back(static_cast<std::int16_t>(std::clamp(f[i], -1.0f, 1.0f) * 32767.0f));
    } else {
        const auto* p = reinterpret_cast<const std::int16_t*>(raw.data());
        chunk.assign(p, p + n / sizeof(std::int16_t));
    }
    out.insert(out.end(), chunk.begin(), chunk.end());
    played_.insert(played_.end(), chunk.begin(), chunk.end());
    s->queue().waitForCallbacks();
    return n;
}

std::optional<std::vector<std::int16_t>> TestOutputBackend::playBuffer() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Stream* s = newest();
    if (!s || !s->queue().isPlayable()) {
        // Even with nothing to play, callbacks still due are waited for, so the test sees their
        // effects.
        if (s) s->queue().waitForCallbacks();
        return std::nullopt;
    }
    std::vector<std::int16_t> out;
    render(s->queue().headBufferBytes(), out);
    return out;
}

std::vector<std::vector<std::int16_t>> TestOutputBackend::playAll(std::size_t maxBuffers) {
    std::vector<std::vector<std::int16_t>> all;
    // The cap ends a run whose callbacks refill the queue each time and would keep it playable
    // forever.
    while (all.size() < maxBuffers) {
        auto b = playBuffer();
        if (!b) break;
        all.push_back(std::move(*b));
    }
    return all;
}

std::vector<std::int16_t> TestOutputBackend::playFrames(std::size_t frames) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::vector<std::int16_t> out;
    Stream* s = newest();
    if (!s) return out;
    const std::size_t frameBytes = s->queue().format().bytesPerFrame;
    std::size_t want = frames * frameBytes;
    std::size_t got = 0;
    while (got < want && s->queue().isPlayable()) {
        // Never past the head buffer: with 200 bytes wanted and 120 left in it, one round takes
        // 120 and the next at most 80.
        std::size_t n = render(std::min(want - got, s->queue().headBufferBytes()), out);
        // Without this, a queue that is playable but gives nothing would keep the loop going
        // forever.
        if (n == 0) break;
        got += n;
        s = newest();
        if (!s) break;
    }
    return out;
}

void TestOutputBackend::waitForCallbacks() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (Stream* s = newest()) s->queue().waitForCallbacks();
}

std::vector<std::int16_t> TestOutputBackend::played() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return played_;
}

void TestOutputBackend::clearPlayed() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    played_.clear();
}

// Counts closed streams too; openStreams() counts those still open.
std::size_t TestOutputBackend::streamsOpened() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return opened_;
}

std::size_t TestOutputBackend::openStreams() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return streams_.size();
}

}  // namespace audio
