#pragma once

// An output back end that plays only when the test says so: each call takes
// queued audio from the newest open queue, as a device would, and waits until
// the queue's callbacks caused by it have run. Everything played is kept.
// Call it from the test's thread only.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/audio/AudioOutputQueue.h"

namespace audio {

class TestOutputBackend : public OutputBackend, public std::enable_shared_from_this<TestOutputBackend> {
public:
    static std::shared_ptr<TestOutputBackend> create();

    std::string name() const override { return "test"; }
    Status open(const StreamBasicDescription& format, AudioOutputQueue& queue,
                std::unique_ptr<OutputStream>& stream) override;

    // Makes the next open() (or the next stream start) fail with `status`
    // (0: succeed again).
    void failNextOpen(Status status);
    void failNextStart(Status status);

    // Plays the rest of the first queued buffer of the newest open queue.
    // Answers its samples (16-bit formats), or nothing when that queue is not
    // running, is paused or has nothing queued.
    std::optional<std::vector<std::int16_t>> playBuffer();
    // Plays buffer after buffer until nothing is playable (at most
    // `maxBuffers`), answering each.
    std::vector<std::vector<std::int16_t>> playAll(std::size_t maxBuffers = 100000);
    // Plays up to `frames` frames across buffers.
    std::vector<std::int16_t> playFrames(std::size_t frames);
    // Waits until the newest queue's callbacks scheduled so far have run.
    void waitForCallbacks();

    // Every sample played, in order, over all queues.
    std::vector<std::int16_t> played() const;
    void clearPlayed();
    std::size_t streamsOpened() const;
    std::size_t openStreams() const;
    // The newest open queue, or null.
    AudioOutputQueue* currentQueue() const;

private:
    class Stream;
    TestOutputBackend() = default;
    void closed(Stream* stream);
    Stream* newest() const;
    std::size_t render(std::size_t bytes, std::vector<std::int16_t>& out);

    mutable std::recursive_mutex mutex_;
    std::vector<Stream*> streams_;
    std::size_t opened_ = 0;
    Status failOpen_ = kNoErr;
    Status failStart_ = kNoErr;
    std::vector<std::int16_t> played_;
};

}  // namespace audio
