/*
 * Plays a short WAV file by converting it whole to 44100 Hz mono 16-bit, putting it in a single
 * buffer and giving that to an output queue of its own. The queue is started and at once told to
 * stop after what it holds, so it ends by itself. The context's list owns it meanwhile; when its
 * listener reports the end, a task on the main thread takes it out of the list and destroys it.
 */
#include "platform/audio/SystemSound.h"

#include <cstring>
#include <memory>
#include <vector>

#include "platform/audio/AudioConvert.h"
#include "platform/audio/AudioOutputQueue.h"
#include "platform/audio/WavFile.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/TaskRunner.h"

namespace audio {

namespace {

constexpr double kRate = 44100.0;

// The queues of the sounds playing in one app context.
struct PlayingSounds {
    std::vector<std::unique_ptr<AudioOutputQueue>> queues;
};

std::shared_ptr<PlayingSounds> playing() {
    return foundation::Context::current().findOrCreate<PlayingSounds>([] { return std::make_shared<PlayingSounds>(); });
}

foundation::Error error(long code, const std::string& message) {
    return foundation::Error{SystemSound::kErrorDomain, code, message};
}

}  // namespace

foundation::ErrorOr<void> SystemSound::playFile(const std::filesystem::path& path) {
    const WavInfo info = ZB_TRY(readWavInfo(path));
    // Judged before readWav() loads any samples. A rate of 0 is refused before the division;
    // exactly 30 s (1323000 frames at 44100 Hz) still passes.
    if (info.format.sampleRate == 0 || static_cast<double>(info.frames) / info.format.sampleRate > kMaxSeconds)
        return error(1, "system sound " + path.filename().string() + " is longer than 30 s");
    const WavData data = ZB_TRY(readWav(path));
    std::vector<float> mono =
        convertSamples(data.samples.data(), data.frames(), data.format.channels, data.format.sampleRate, 1, kRate);
    if (mono.empty()) return {};  // nothing to hear

    const StreamBasicDescription format = linearPCM(kRate, 1, 16);
    std::unique_ptr<AudioOutputQueue> queue;
    // Everything is queued at once; the callback has nothing to add.
    Status st = AudioOutputQueue::create(format, [](AudioOutputQueue&, AudioQueueBufferRef) {}, queue);
    if (st != kNoErr) return error(2, "no output for system sounds (status " + std::to_string(st) + ")");
    AudioQueueBufferRef buffer = nullptr;
    // One channel at 2 bytes a sample: 1 s takes 88200 bytes.
    const auto bytes = static_cast<std::uint32_t>(mono.size() * 2);
    if ((st = queue->allocateBuffer(bytes, &buffer)) != kNoErr) return error(2, "system sound buffer not allocated");
    encodeSamples(mono.data(), mono.size(), format, buffer->audioData);
    buffer->audioDataByteSize = bytes;

    // Only compared in the task below, never dereferenced, since the queue may be gone by then.
    AudioOutputQueue* raw = queue.get();
    // Weak, so that a listed queue does not keep its own list alive through its listener.
    std::weak_ptr<PlayingSounds> list = playing();
    queue->setRunningListener([list, raw](AudioOutputQueue&, bool running) {
        if (running) return;
        foundation::TaskRunner::main().post([list, raw] {
            auto sounds = list.lock();
            if (!sounds) return;
            auto& q = sounds->queues;
            for (auto it = q.begin(); it != q.end(); ++it)
                if (it->get() == raw) {
                    // Destroyed outside the list: its destructor waits for
                    // its thread.
                    auto done = std::move(*it);
                    q.erase(it);
                    return;
                }
        });
    });
    if ((st = queue->enqueueBuffer(buffer)) != kNoErr || (st = queue->start()) != kNoErr ||
        (st = queue->stop(false)) != kNoErr)
        return error(2, "system sound could not start (status " + std::to_string(st) + ")");
    // The listener's task runs on this same main thread, so it cannot look for the queue before it
    // is listed.
    playing()->queues.push_back(std::move(queue));
    return {};
}

std::size_t SystemSound::playingCount() {
    return playing()->queues.size();
}

}  // namespace audio
