#include "Classes/voice/AQRecorder.h"

#include <cmath>
#include <cstdio>
#include <mutex>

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
    finished = true;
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
    if (numPackets > 0) {
        SoundProcessing& p = *processor_;
        std::shared_ptr<TalkBinsReceiver> receiver = p.talkAnimation();
        std::unique_lock<std::recursive_mutex> monitor;
        if (receiver)
            monitor = std::unique_lock(receiver->monitor());
        if (!p.ended) {
            int left = ignoreBufferCount.load();
            while (left > 0 && !ignoreBufferCount.compare_exchange_weak(left, left - 1)) {
            }
            if (left == 1)
                suspended = false;
            if (!suspended)
                p.processBuffer(static_cast<const std::int16_t*>(buffer->audioData), static_cast<int>(numPackets));
        } else if (!finished) {
            finished = true;
            p.finish();
        }
    }
    if (isRunning) {
        const audio::Status status = queue.enqueueBuffer(buffer);
        if (status != audio::kNoErr)
            CAXException("AudioQueueEnqueueBuffer failed", status).print();
    }
}
