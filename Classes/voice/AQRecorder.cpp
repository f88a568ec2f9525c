#include "Classes/voice/AQRecorder.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Classes/voice/HeldInputBuffers.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SpscFifo.h"

// Input buffers on their way from the input thread to the main thread: a
// FIFO of copies, and a doorbell (an event counter) that the main run loop
// watches. A file queue's buffers that could overfill the FIFO are held back
// here until the main thread has made room.
struct AQRecorder::Feed {
    struct Buffer {
        std::vector<std::int16_t> samples;
        std::uint32_t length = 0;
    };

    Feed(std::uint32_t frames, bool paced)
        : fifo(kBacklogBuffers, Buffer{std::vector<std::int16_t>(frames), 0}), pacesInput(paced),
          doorbell(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~Feed() {
        if (watch)
            foundation::RunLoop::main().unwatchFd(watch);
        if (doorbell >= 0)
            ::close(doorbell);
    }
    Feed(const Feed&) = delete;
    Feed& operator=(const Feed&) = delete;

    // Input thread: false when the FIFO is full.
    bool push(const std::int16_t* data, std::uint32_t count) {
        Buffer* slot = fifo.slotToFill();
        if (!slot)
            return false;
        slot->length = std::min<std::uint32_t>(count, static_cast<std::uint32_t>(slot->samples.size()));
        std::memcpy(slot->samples.data(), data, slot->length * sizeof(std::int16_t));
        fifo.publish();
        ring();
        return true;
    }
    void ring() const {
        const std::uint64_t one = 1;
        if (doorbell >= 0)
            (void)!::write(doorbell, &one, sizeof one);
    }
    void silence() const {
        std::uint64_t count = 0;
        if (doorbell >= 0)
            (void)!::read(doorbell, &count, sizeof count);
    }
    // Whether the file queue may have another buffer: the FIFO has room for
    // it and for every other buffer the queue may hold.
    bool roomForQueue() const { return fifo.freeSpace() >= static_cast<std::size_t>(kNumberRecordBuffers); }

    foundation::SpscFifo<Buffer> fifo;
    const bool pacesInput;  // a file played in: buffers are held back instead of dropped
    HeldInputBuffers<kNumberRecordBuffers> held;  // a file's buffers waiting for room
    std::atomic<std::uint64_t> dropped{0};
    // The frames of the dropped buffers that the record file did not lose too.
    std::atomic<std::uint64_t> droppedFrames{0};
    // The input thread's refusals by the queue (the last status and how
    // many), for the main thread to log: that thread builds no text.
    std::atomic<audio::Status> refusedStatus{audio::kNoErr};
    std::atomic<std::uint32_t> refusals{0};
    const int doorbell;
    foundation::RunLoop::WatchId watch = 0;
};

CAStreamBasicDescription makeRecordFormat() {
    CAStreamBasicDescription f;
    f.sampleRate = static_cast<double>(appRecordSampleRate());
    f.formatID = audio::kFormatLinearPCM;
    f.formatFlags = audio::kFormatFlagIsSignedInteger | audio::kFormatFlagIsPacked;
    f.bytesPerPacket = 2;
    f.framesPerPacket = 1;
    f.bytesPerFrame = 2;
    f.channelsPerFrame = 1;
    f.bitsPerChannel = 16;
    f.reserved = 0;
    return f;
}

AQRecorder::AQRecorder()
    : processor_(std::make_unique<SoundProcessing>(15 * appRecordSampleRate(), 2048)),
      recordFormat_(makeRecordFormat()),
      flags_(processor_->stateCell()) {}

AQRecorder::~AQRecorder() {
    disposeQueue();
    recordFile_.reset();  // an unfinished file is removed
}

void AQRecorder::closeRecordFile() {
    if (!recordFile_)
        return;
    if (auto closed = recordFile_->close(); closed.isError())
        foundation::Log::write("Error: couldn't finish the record file (" + closed.error().message + ")");
    lostBefore_ += recordFile_->droppedSamples();
    recordFile_.reset();
}

void AQRecorder::disposeQueue() {
    if (queue_) {
        queue_->dispose(true);
        lostBefore_ += queue_->droppedFrames();
        queue_.reset();
    }
    for (auto& b : buffers_)
        b = nullptr;
}

int AQRecorder::computeBufferSize(const CAStreamBasicDescription& format, float seconds) const {
    const int frames = static_cast<int>(std::ceil(static_cast<double>(seconds) * format.sampleRate));
    if (format.bytesPerFrame > 0)
        return frames * static_cast<int>(format.bytesPerFrame);
    std::uint32_t maxPacketSize = format.bytesPerPacket;
    if (maxPacketSize == 0) {
        const audio::Status status =
            queue_ ? queue_->getMaximumOutputPacketSize(maxPacketSize) : audio::kErrParam;
        if (status != audio::kNoErr) {
            CAXException("couldn't get queue's maximum output packet size", status).print();
            return 0;
        }
    }
    const int packets = format.framesPerPacket > 0 ? frames / static_cast<int>(format.framesPerPacket) : frames;
    return std::max(packets, 1) * static_cast<int>(maxPacketSize);
}

audio::Status AQRecorder::startRecord(const std::string& path) {
    try {
        processor_->reset(true);
        flags_.set(VoiceStateCell::kFinished, false);
        filePath_ = path;
        // A queue left from an earlier start is not left running beside the new one.
        disposeQueue();
        closeRecordFile();
        if (writesRecordFile_ && !path.empty()) {
            auto file = AQRecordFile::create(path, recordFormat_.sampleRate);
            if (file.isError())
                foundation::Log::write("Error: couldn't create the record file (" + file.error().message + ")");
            else
                recordFile_ = file.releaseValue();
        }

        throwIfAudioError(audio::AudioInputQueue::newInput(
                              recordFormat_,
                              [this](audio::AudioInputQueue& queue, audio::AudioQueueBufferRef buffer,
                                     const audio::AudioTimeStamp&, std::uint32_t numPackets,
                                     const audio::StreamPacketDescription*) {
                                  inputCallback(queue, buffer, numPackets);
                              },
                              queue_),
                          "AudioQueueNewInput failed");
        recordPacket_ = 0;
        throwIfAudioError(queue_->getStreamFormat(recordFormat_), "couldn't get queue's format");

        const int bufferByteSize = computeBufferSize(recordFormat_, 0.1f);
        if (feed_)
            lostBefore_ += feed_->droppedFrames.load();
        feed_ = std::make_shared<Feed>(static_cast<std::uint32_t>(std::max(bufferByteSize, 0)) / 2,
                                       queue_->source() == audio::InputSource::WavFile);
        if (feed_->doorbell < 0)
            throw CAXException("couldn't make the input's doorbell", audio::kErrParam);
        feed_->watch = foundation::RunLoop::main().watchFd(
            feed_->doorbell, POLLIN, [this, weak = std::weak_ptr<Feed>(feed_)](short) {
                // The recorder outlives its feed: the feed unwatches when it goes.
                if (auto feed = weak.lock()) {
                    feed->silence();
                    serveFeed(*feed);
                }
            });
        for (auto& buffer : buffers_) {
            throwIfAudioError(queue_->allocateBuffer(static_cast<std::uint32_t>(bufferByteSize), &buffer),
                              "AudioQueueAllocateBuffer failed");
            throwIfAudioError(queue_->enqueueBuffer(buffer), "AudioQueueEnqueueBuffer failed");
        }
        flags_.set(VoiceStateCell::kRunning, true);
        throwIfAudioError(queue_->start(), "AudioQueueStart failed");
        return audio::kNoErr;
    } catch (const CAXException& e) {
        e.print();
        // No buffer would ever arrive: do not claim to be running.
        flags_.set(VoiceStateCell::kRunning, false);
        disposeQueue();
        return e.status();
    } catch (...) {
        foundation::Log::write("An unknown error occurred");
        flags_.set(VoiceStateCell::kRunning, false);
        disposeQueue();
        return audio::kErrParam;
    }
}

void AQRecorder::stopRecord() {
    flags_.set(VoiceStateCell::kRunning, false);
    if (queue_) {
        try {
            throwIfAudioError(queue_->stop(true), "AudioQueueStop failed");
        } catch (const CAXException& e) {
            e.print();
        }
    }
    filePath_.clear();
    disposeQueue();
    closeRecordFile();
    // Buffers that came before the stop and still wait are worked off now.
    if (feed_) {
        serveFeed(*feed_);
        if (const std::uint64_t dropped = feed_->dropped.load())
            foundation::Log::write("The microphone lost " + std::to_string(dropped) +
                                   " input buffers: the main thread did not take them in time");
    }
    flags_.set(VoiceStateCell::kFinished, true);
}

std::uint64_t AQRecorder::droppedBuffers() const {
    return feed_ ? feed_->dropped.load() : 0;
}

std::uint64_t AQRecorder::inputFramesLost() const {
    std::uint64_t lost = lostBefore_;
    if (feed_)
        lost += feed_->droppedFrames.load();
    if (queue_)
        lost += queue_->droppedFrames();
    if (recordFile_)
        lost += recordFile_->droppedSamples();
    return lost;
}

std::size_t AQRecorder::buffersWaiting() const {
    return feed_ ? feed_->fifo.size() : 0;
}

void AQRecorder::suspendListening() {
    processor_->requestReset();
    ignoreBufferCount_ = 0;
    flags_.set(VoiceStateCell::kSuspended, true);
}

void AQRecorder::resumeListening() {
    ignoreBufferCount_ = 5;
}

void AQRecorder::setSuspended(bool suspended) {
    flags_.set(VoiceStateCell::kSuspended, suspended);
}

void AQRecorder::dropUtterance() {
    processor_->requestReset();
    flags_.set(VoiceStateCell::kFinished, false);
    processor_->clearEnded();
}

void AQRecorder::finishUtterance() {
    processor_->finish();
}

void AQRecorder::inputCallback(audio::AudioInputQueue& queue, audio::AudioQueueBufferRef buffer,
                               std::uint32_t numPackets) {
    // recordFile_ and feed_ were set before the queue started and stay
    // while it runs.
    std::uint32_t lostToFile = 0;
    if (numPackets > 0 && recordFile_)
        lostToFile = numPackets - static_cast<std::uint32_t>(recordFile_->append(
                                      static_cast<const std::int16_t*>(buffer->audioData), numPackets));
    if (numPackets > 0 && feed_ && !feed_->push(static_cast<const std::int16_t*>(buffer->audioData), numPackets)) {
        ++feed_->dropped;
        // The frames the record file could not keep either are counted there.
        feed_->droppedFrames += numPackets - lostToFile;
    }
    if (!flags_.test(VoiceStateCell::kRunning))
        return;
    // A file is paced: its buffer waits here until the main thread has
    // made room for what the queue could deliver next.
    if (feed_ && feed_->pacesInput && feed_->held.holdBack(buffer, [this] { return feed_->roomForQueue(); }))
        return;
    const audio::Status status = queue.enqueueBuffer(buffer);
    if (status != audio::kNoErr && feed_) {
        // Told by the main thread (serveFeed), woken by the doorbell.
        feed_->refusedStatus.store(status, std::memory_order_relaxed);
        feed_->refusals.fetch_add(1, std::memory_order_release);
        feed_->ring();
    }
}

void AQRecorder::handleBuffer(const std::int16_t* samples, std::uint32_t count) {
    SoundProcessing& p = *processor_;
    if (!p.ended()) {
        int left = ignoreBufferCount_.load();
        while (left > 0 && !ignoreBufferCount_.compare_exchange_weak(left, left - 1)) {
        }
        if (left == 1)
            flags_.set(VoiceStateCell::kSuspended, false);
        if (!flags_.test(VoiceStateCell::kSuspended))
            p.processBuffer(samples, static_cast<int>(count));
    } else if (!flags_.test(VoiceStateCell::kFinished)) {
        flags_.set(VoiceStateCell::kFinished, true);
        p.finish();
    }
}

void AQRecorder::serveFeed(Feed& feed) {
    if (const std::uint32_t refusals = feed.refusals.exchange(0, std::memory_order_acquire)) {
        std::string line =
            CAXException("AudioQueueEnqueueBuffer failed", feed.refusedStatus.load(std::memory_order_relaxed)).errorLine();
        line.pop_back();  // the log ends the line
        if (refusals > 1)
            line += ", " + std::to_string(refusals) + " times";
        foundation::Log::write(line);
    }
    while (Feed::Buffer* buffer = feed.fifo.front()) {
        handleBuffer(buffer->samples.data(), buffer->length);
        feed.fifo.release();
    }
    if (feed.pacesInput && queue_ && flags_.test(VoiceStateCell::kRunning))
        feed.held.handBack([&feed] { return feed.roomForQueue(); },
                           [this](audio::AudioQueueBufferRef buffer) {
                               const audio::Status status = queue_->enqueueBuffer(buffer);
                               if (status != audio::kNoErr)
                                   CAXException("AudioQueueEnqueueBuffer failed", status).print();
                           });
}
