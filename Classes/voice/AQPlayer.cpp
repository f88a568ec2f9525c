#include "Classes/voice/AQPlayer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Classes/voice/AQRecorder.h"
#include "Classes/voice/SoundProcessing.h"
#include "platform/foundation/BindWeak.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/TaskRunner.h"
#include "platform/foundation/Log.h"

namespace {

// The upsample factor of the app context.
struct UpsampleFactor {
    std::atomic<int> factor{1};
};

}  // namespace

CAStreamBasicDescription makePlaybackFormat() {
    return audio::linearPCM(44100.0, 1, 16);
}

void AQPlayer::setUpsampleFactor(int factor) {
    if (factor == 0) return;
    foundation::Context::current().object<UpsampleFactor>().factor = factor;
    AnimRecording::setAudioUpsampleFactor(factor);
}

int AQPlayer::upsampleFactor() {
    return foundation::Context::current().object<UpsampleFactor>().factor.load();
}

AQPlayer::AQPlayer()
    : dataFormat_(makePlaybackFormat()),
      recordingSlot_(AnimRecording::sharedRecordingSlot()) {
    // Read once: the output callback uses the factor of the player's creation
    // and never looks anything up in the app context.
    const int f = upsampleFactor();
    upsample_ = std::max(f, 1);
    bufferByteSize_ = f == 3 ? 6144 : (f % 2 != 0 ? 2048 : 4096);
}

AQPlayer::~AQPlayer() { disposeQueue(true); }

void AQPlayer::setDataFormat(const CAStreamBasicDescription& format) {
    SourceLock lock(extraSourcesLock_);
    dataFormat_ = format;
}

std::unique_lock<std::recursive_mutex> AQPlayer::lockExtraSources() const {
    return SourceLock(extraSourcesLock_);
}

foundation::ErrorOr<void> AQPlayer::setupQueueAtTheEdge() {
    try {
        setupQueue();
    } catch (const CAXException& e) {
        e.print();
        return foundation::Error{kAQPlayerErrorDomain, static_cast<long>(e.status()),
                                 std::string(e.operation()) + " (" + formatAudioError(e.status()) + ")"};
    }
    return {};
}

foundation::ErrorOr<void> AQPlayer::setupWithSoundProcessing(SoundProcessing* processor) {
    SourceLock lock(extraSourcesLock_);
    processorSource_ = nullptr;
    replaySource_.reset();
    fileSource_.reset();
    disposeQueue(true);
    processorSource_ = processor;
    return setupQueueAtTheEdge();
}

foundation::ErrorOr<void> AQPlayer::setupWithReplaySource(std::shared_ptr<AnimRecording> source) {
    SourceLock lock(extraSourcesLock_);
    processorSource_ = nullptr;
    replaySource_.reset();
    fileSource_.reset();
    disposeQueue(true);
    replaySource_ = std::move(source);
    return setupQueueAtTheEdge();
}

foundation::ErrorOr<void> AQPlayer::setupWithFile(const std::string& path) {
    SourceLock lock(extraSourcesLock_);
    processorSource_ = nullptr;
    replaySource_.reset();
    disposeQueue(true);
    auto file = std::make_shared<AQPlayerFile>();
    if (auto opened = file->openFilePath(path); opened.isError()) {
        foundation::Log::write("Error: can't open file (" + opened.error().message + ")");
        return opened;
    }
    fileSource_ = std::move(file);
    filePath_ = path;
    if (auto set = setupQueueAtTheEdge(); set.isError()) {
        fileSource_.reset();
        filePath_.clear();
        return set;
    }
    return {};
}

void AQPlayer::setupQueue() {
    SourceLock lock(extraSourcesLock_);
    isRunning = 0;
    disposeQueue(false);

    std::unique_ptr<audio::AudioOutputQueue> queue;
    audio::Status st = audio::AudioOutputQueue::create(
        dataFormat_, [this](audio::AudioOutputQueue& q, audio::AudioQueueBufferRef b) { outputCallback(q, b); },
        queue, backend_);
    throwIfAudioError(st, "AudioQueueNew failed");
    packetsToRead_ = bufferByteSize_ / 2;
    queue->setRunningListener([this](audio::AudioOutputQueue& q, bool running) { isRunningListener(q, running); });

    const bool needsDescriptions = dataFormat_.bytesPerPacket == 0 || dataFormat_.framesPerPacket == 0;
    for (auto& buffer : buffers_) {
        st = needsDescriptions ? queue->allocateBufferWithPacketDescriptions(bufferByteSize_, packetsToRead_, &buffer)
                               : queue->allocateBuffer(bufferByteSize_, &buffer);
        throwIfAudioError(st, "AudioQueueAllocateBuffer failed");
    }
    throwIfAudioError(queue->setVolume(1.0f), "set queue volume");
    queue_ = std::move(queue);
    ready_ = true;
}

audio::Status AQPlayer::startQueue(bool resume) {
    audio::AudioOutputQueue* queue = nullptr;
    {
        SourceLock lock(extraSourcesLock_);
        if (!queue_) return audio::kErrParam;
        if (recorder_ && !listenWhilePlaying) recorder_->suspendListening();
        stopped = false;
        if (!resume) {
            currentPacket_ = 0;
            // A fresh start plays from the beginning: drop what an earlier run
            // left queued.
            if (!queue_->isRunning()) queue_->stop(true);
        }
        AnimRecording::sharedRecording()->clearAudioBufferFromRecordingTime(false);
        // Prime the buffers the queue does not hold (after a pause it still
        // holds the ones not yet played).
        for (auto* buffer : buffers_)
            if (!queue_->isEnqueued(buffer)) fillBuffer(*queue_, buffer, true);
        starting = true;
        queue = queue_.get();
    }
    // Started with the lock released: a back end that plays at once (a
    // speaker file written as fast as possible) calls back while this runs,
    // and that callback must find the lock free. Only this (the main) thread
    // replaces or disposes the queue, so it stays valid here.
    const audio::Status st = queue->start();
    if (st != audio::kNoErr) {
        starting = false;
        if (recorder_ && !listenWhilePlaying) recorder_->resumeListening();
    }
    return st;
}

audio::Status AQPlayer::stopQueue() {
    audio::Status st = audio::kErrParam;
    {
        SourceLock lock(extraSourcesLock_);
        if (queue_) st = queue_->stop(true);
    }
    if (st != audio::kNoErr && st != audio::kErrParam)
        foundation::Log::write("ERROR STOPPING QUEUE! " + std::to_string(st));
    closeExtraSources();
    return st;
}

void AQPlayer::disposeQueue(bool closeFile) {
    SourceLock lock(extraSourcesLock_);
    // Destroying the queue waits for its callback thread; a callback waiting
    // for this lock gives up once it sees the queue being disposed.
    queue_.reset();
    std::fill(std::begin(buffers_), std::end(buffers_), nullptr);
    closeExtraSources();
    if (closeFile && fileSource_) {
        fileSource_.reset();
        filePath_.clear();
    }
    // A queue that was started suspended the recorder; it resumes whether or
    // not the queue got as far as running.
    if ((isRunning || starting) && recorder_) recorder_->resumeListening();
    isRunning = 0;
    ready_ = false;
    starting = false;
}

void AQPlayer::addExtraSource(std::shared_ptr<AQPlayerSampleSource> source) {
    if (!source) return;
    {
        SourceLock lock(extraSourcesLock_);
        if (!extraSources_.empty()) {
            // The running queue picks it up with its next buffer.
            extraSources_.push_back(std::move(source));
            extraSourcesChanged();
            return;
        }
        // Restart with no primary source: a sound ends an answer that is playing.
        processorSource_ = nullptr;
        replaySource_.reset();
        disposeQueue(true);
        try {
            setupQueue();
        } catch (const CAXException& e) {
            e.print();
            source->closeFile();  // never plays: whoever waits for it sees it done
            return;
        }
        extraSources_.push_back(std::move(source));
        extraSourcesChanged();
    }
    if (startQueue(false) != audio::kNoErr) closeExtraSources();
}

void AQPlayer::removeExtraSource(const std::shared_ptr<AQPlayerSampleSource>& source) {
    bool emptied = false;
    {
        SourceLock lock(extraSourcesLock_);
        const bool hadSources = !extraSources_.empty();
        extraSources_.erase(std::remove(extraSources_.begin(), extraSources_.end(), source), extraSources_.end());
        extraSourcesChanged();
        emptied = hadSources && extraSources_.empty();
    }
    if (emptied) stopQueue();
}

void AQPlayer::closeExtraSources() {
    SourceLock lock(extraSourcesLock_);
    for (auto& s : extraSources_) s->closeFile();
    extraSources_.clear();
    extraSourcesChanged();
}

void AQPlayer::setVolume(float volume) {
    SourceLock lock(extraSourcesLock_);
    if (queue_) queue_->setVolume(volume);
}

void AQPlayer::pause() {
    SourceLock lock(extraSourcesLock_);
    if (queue_) queue_->pause();
}

void AQPlayer::outputCallback(audio::AudioOutputQueue& queue, audio::AudioQueueBufferRef buffer) {
    // Never waits: the main thread may hold the lock (changing the list, or
    // disposing this very queue, which waits for this callback to end).
    SourceLock lock(extraSourcesLock_, std::try_to_lock);
    if (!lock.owns_lock()) {
        playSilence(queue, buffer);
        return;
    }
    if (&queue != queue_.get()) return;  // a queue that has been replaced
    if (!fillBuffer(queue, buffer, false)) playSilence(queue, buffer);
}

void AQPlayer::playSilence(audio::AudioOutputQueue& queue, audio::AudioQueueBufferRef buffer) {
    // A queue stopped (or being disposed) meanwhile plays nothing more.
    if (stopped || queue.isDisposing() || !queue.isRunning()) return;
    // The buffers are packetsToRead samples long; the buffer's own capacity
    // says so without the lock.
    const std::uint32_t n = buffer->audioDataBytesCapacity / 2;
    auto* out = static_cast<std::int16_t*>(buffer->audioData);
    std::memset(out, 0, static_cast<std::size_t>(n) * 2);
    buffer->audioDataByteSize = n * 2;
    if (buffer->packetDescriptions) buffer->packetDescriptionCount = std::min(n, buffer->packetDescriptionCapacity);
    if (queue.enqueueBuffer(buffer) != audio::kNoErr) return;
    // What is heard is recorded, the gap included.
    if (auto recording = recordingSlot_->existing()) recording->addAudio(out, static_cast<int>(n));
}

bool AQPlayer::fillBuffer(audio::AudioOutputQueue& queue, audio::AudioQueueBufferRef buffer, bool mayWait) {
    if (stopped) return true;
    auto* out = static_cast<std::int16_t*>(buffer->audioData);
    std::memset(out, 0, buffer->audioDataBytesCapacity);
    const std::uint32_t n = std::min<std::uint32_t>(packetsToRead_, buffer->audioDataBytesCapacity / 2);
    const std::int64_t position = currentPacket_.load();
    std::uint32_t count = 0;

    if (replaySource_) {
        const int got = mayWait ? replaySource_->readAudioFromBuffer(out, static_cast<std::uint32_t>(position),
                                                                     static_cast<int>(n))
                                : replaySource_->tryReadAudioFromBuffer(out, static_cast<std::uint32_t>(position),
                                                                        static_cast<int>(n));
        if (got < 0) return false;  // the recording is locked right now
        count = static_cast<std::uint32_t>(std::clamp<int>(got, 0, static_cast<int>(n)));
    } else if (processorSource_) {
        const int f = upsample_;
        const int want = static_cast<int>(n) / f;
        const int start = static_cast<int>(position / f);
        const int read = mayWait ? processorSource_->readOutputAt(out, start, want)
                                 : processorSource_->tryReadOutputAt(out, start, want);
        if (read < 0) return false;  // the processor is locked right now
        const int got = std::clamp(read, 0, want);
        // Repeat each sample f times in place, from the last one backwards.
        for (int k = got - 1; k >= 0; --k) std::fill(out + k * f, out + k * f + f, out[k]);
        count = static_cast<std::uint32_t>(got * f);
    } else if (fileSource_) {
        count = std::min(fileSource_->readSamples(out, n), n);
    }

    for (auto& source : extraSources_) count = std::max(count, std::min(source->readSamples(out, n), n));
    if (count == 0) {
        for (auto i = extraSources_.size(); i-- > 0;)
            if (extraSources_[i]->isDone()) extraSources_.erase(extraSources_.begin() + static_cast<std::ptrdiff_t>(i));
        extraSourcesChanged();
    }

    if (count > 0) {
        if (auto recording = recordingSlot_->existing()) recording->addAudio(out, static_cast<int>(count));
        buffer->audioDataByteSize = count * 2;
        if (buffer->packetDescriptions) buffer->packetDescriptionCount = count;
        queue.enqueueBuffer(buffer);
        currentPacket_ = position + count;
    } else {
        // Nothing left: the queued buffers play out, then the queue stops.
        stopped = true;
        queue.stop(false);
    }
    return true;
}

void AQPlayer::isRunningListener(audio::AudioOutputQueue& queue, bool running) {
    isRunning = running ? 1 : 0;
    starting = false;
    auto& center = foundation::NotificationCenter::defaultCenter();
    if (running) {
        const foundation::Date date = foundation::Clock::now();
        foundation::Notification n;
        n.name = "playbackQueueStarted";
        n.userInfo = {{"date", date}};
        n.payload = date;
        center.post(n);
        return;
    }
    if (recorder_) recorder_->resumeListening();
    center.post("playbackQueueStopped");
    foundation::TaskRunner::main().post(
        foundation::bindWeak(weakFactory_.handle(), &AQPlayer::restartIfExtraSourcesWaiting));
}

void AQPlayer::restartIfExtraSourcesWaiting() {
    bool waiting = false;
    {
        SourceLock lock(extraSourcesLock_);
        waiting = !extraSources_.empty() && !starting && !isRunning;
    }
    // Started outside the lock (see startQueue); only this thread changes the list.
    if (waiting) startQueue(false);
}
