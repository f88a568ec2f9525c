#include "Classes/voice/AQRecorder.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/foundation/RunLoop.h"

// Input buffers on their way to the processor: a ring of copies, filled by
// the input thread and worked off by one thread at a time (`serving`).
struct AQRecorder::Backlog {
    Backlog(AQRecorder& owner, std::uint32_t frames)
        : recorder(owner), slotFrames(frames), samples(kBacklogBuffers * frames) {}

    // Input thread only. False when the ring is full.
    bool push(const std::int16_t* data, std::uint32_t count) {
        const std::uint64_t w = written.load();
        if (w - taken.load() == kBacklogBuffers) {
            ++dropped;
            return false;
        }
        const std::size_t slot = w % kBacklogBuffers;
        lengths[slot] = std::min(count, slotFrames);
        std::memcpy(&samples[slot * slotFrames], data, lengths[slot] * sizeof(std::int16_t));
        written.store(w + 1);
        return true;
    }
    bool empty() const { return taken.load() == written.load(); }
    bool full() const { return written.load() - taken.load() == kBacklogBuffers; }

    AQRecorder& recorder;
    const std::uint32_t slotFrames;
    std::vector<std::int16_t> samples;
    std::array<std::uint32_t, kBacklogBuffers> lengths{};
    std::atomic<std::uint64_t> written{0};
    std::atomic<std::uint64_t> taken{0};
    std::atomic<bool> serving{false};
    std::atomic<bool> handedToMain{false};
    std::atomic<std::uint64_t> dropped{0};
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
      recordFormat_(makeRecordFormat()) {}

AQRecorder::~AQRecorder() {
    disposeQueue();
    recordFile_.reset();  // an unfinished file is removed
}

void AQRecorder::closeRecordFile() {
    if (!recordFile_)
        return;
    if (auto err = recordFile_->close())
        std::fprintf(stderr, "Error: %s (%s)\n", "couldn't finish the record file", err->message.c_str());
    recordFile_.reset();
}

void AQRecorder::disposeQueue() {
    if (queue_) {
        queue_->dispose(true);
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
        finished = false;
        filePath_ = path;
        // A queue left from an earlier start is not left running beside the new one.
        disposeQueue();
        closeRecordFile();
        if (writesRecordFile_ && !path.empty())
            if (auto err = AQRecordFile::create(path, recordFormat_.sampleRate, recordFile_))
                std::fprintf(stderr, "Error: %s (%s)\n", "couldn't create the record file", err->message.c_str());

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
        backlog_ = std::make_shared<Backlog>(*this, static_cast<std::uint32_t>(std::max(bufferByteSize, 0)) / 2);
        for (auto& buffer : buffers_) {
            throwIfAudioError(queue_->allocateBuffer(static_cast<std::uint32_t>(bufferByteSize), &buffer),
                              "AudioQueueAllocateBuffer failed");
            throwIfAudioError(queue_->enqueueBuffer(buffer), "AudioQueueEnqueueBuffer failed");
        }
        isRunning = true;
        throwIfAudioError(queue_->start(), "AudioQueueStart failed");
        return audio::kNoErr;
    } catch (const CAXException& e) {
        e.print();
        // No buffer would ever arrive: do not claim to be running.
        isRunning = false;
        disposeQueue();
        return e.status();
    } catch (...) {
        std::fputs("An unknown error occurred\n", stderr);
        isRunning = false;
        disposeQueue();
        return audio::kErrParam;
    }
}

void AQRecorder::stopRecord() {
    isRunning = false;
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
    // Buffers that came before the stop and still wait are worked off now,
    // as a callback running at the stop would have done.
    if (backlog_)
        serveBacklog(backlog_, true);
    finished = true;
}

std::uint64_t AQRecorder::droppedBuffers() const {
    return backlog_ ? backlog_->dropped.load() : 0;
}

void AQRecorder::suspendListening() {
    processor_->resetPending = true;
    ignoreBufferCount = 0;
    suspended = true;
}

void AQRecorder::resumeListening() {
    ignoreBufferCount = 5;
}

void AQRecorder::inputCallback(audio::AudioInputQueue& queue, audio::AudioQueueBufferRef buffer,
                               std::uint32_t numPackets) {
    // recordFile_ and backlog_ were set before the queue started and stay
    // while it runs.
    if (numPackets > 0 && recordFile_)
        recordFile_->append(static_cast<const std::int16_t*>(buffer->audioData), numPackets);
    if (numPackets > 0 && backlog_) {
        // A full ring means the main thread held the locks for as long as the
        // ring's buffers take to arrive, or the input is a file read faster
        // than real time: then the input waits for its turn instead of
        // losing what the microphone heard.
        while (backlog_->full()) {
            serveBacklog(backlog_, true);
            if (backlog_->full())
                std::this_thread::yield();  // another thread is working it off
        }
        backlog_->push(static_cast<const std::int16_t*>(buffer->audioData), numPackets);
        serveBacklog(backlog_, false);
    }
    if (isRunning) {
        const audio::Status status = queue.enqueueBuffer(buffer);
        if (status != audio::kNoErr)
            CAXException("AudioQueueEnqueueBuffer failed", status).print();
    }
}

void AQRecorder::handleBuffer(const std::int16_t* samples, std::uint32_t count) {
    SoundProcessing& p = *processor_;
    if (!p.ended) {
        int left = ignoreBufferCount.load();
        while (left > 0 && !ignoreBufferCount.compare_exchange_weak(left, left - 1)) {
        }
        if (left == 1)
            suspended = false;
        if (!suspended)
            p.processBuffer(samples, static_cast<int>(count));
    } else if (!finished) {
        finished = true;
        p.finish();
    }
}

void AQRecorder::serveBacklog(const std::shared_ptr<Backlog>& backlog, bool mayWait) {
    Backlog& b = *backlog;
    for (;;) {
        // Another thread is working it off; it looks again before letting go.
        if (b.serving.exchange(true))
            return;
        bool served = false;
        {
            SoundProcessing& p = *b.recorder.processor_;
            // The talk animation's monitor first, then the processor's lock.
            std::shared_ptr<TalkBinsReceiver> receiver = p.talkAnimation();
            std::unique_lock<std::recursive_mutex> monitor;
            std::unique_lock<std::recursive_mutex> processing;
            if (receiver)
                monitor = mayWait ? std::unique_lock(receiver->monitor())
                                  : std::unique_lock(receiver->monitor(), std::try_to_lock);
            // Waiting, the processor takes its own lock for each step.
            if (mayWait || ((!receiver || monitor.owns_lock()) && (processing = p.tryLock()).owns_lock())) {
                while (!b.empty()) {
                    const std::uint64_t t = b.taken.load();
                    const std::size_t slot = t % kBacklogBuffers;
                    b.recorder.handleBuffer(&b.samples[slot * b.slotFrames], b.lengths[slot]);
                    b.taken.store(t + 1);
                }
                served = true;
            }
        }
        b.serving.store(false);
        if (!served) {
            if (!b.handedToMain.exchange(true)) {
                std::weak_ptr<Backlog> weak = backlog;
                foundation::RunLoop::main().post([weak] {
                    if (auto held = weak.lock()) {
                        held->handedToMain = false;
                        serveBacklog(held, true);
                    }
                });
            }
            return;
        }
        if (b.empty())
            return;
    }
}
