#pragma once

// The sources behind input queues. Internal to the audio library.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/audio/AudioFormat.h"
#include "platform/audio/AudioInputQueue.h"
#include "platform/foundation/ErrorOr.h"

namespace audio {

// The failure of a start that answers `status`.
inline foundation::Error inputStartError(Status status, std::string message) {
    return foundation::Error{kInputStartErrorDomain, status, std::move(message)};
}

class InputBackend {
public:
    virtual ~InputBackend() = default;

    // False for the test back end: the test pumps, no thread of the queue.
    virtual bool hasOwnThread() const { return true; }
    // Starts (or restarts) capturing in `format`; clears a cancel. A failure
    // is in kInputStartErrorDomain, its code the status the queue answers.
    virtual foundation::ErrorOr<void> start(const StreamBasicDescription& format) = 0;
    // No new input from now on; input captured so far stays readable.
    virtual void stopCapture() = 0;
    // Forgets captured input not yet read.
    virtual void discard() {}
    // Waits until `frames` frames are copied into `dst`, or capture has
    // stopped and captured input ran out, or the input ended for good, or
    // cancel() was called. Answers the frames copied.
    virtual std::uint32_t read(void* dst, std::uint32_t frames) = 0;
    // Makes a waiting read() return at once; start() clears it.
    virtual void cancel() = 0;
    // Nothing more will ever come (a file at its end).
    virtual bool ended() const { return false; }
    // Frames captured that found no room and were dropped (with the
    // queue's lock held).
    virtual std::uint64_t droppedFrames() const { return 0; }
    // The queue has handed the last input to its callback, and the callback
    // has returned (or there was nothing left to hand over): the input is
    // used up. Called with the queue's lock held.
    virtual void endDelivered() {}
    // A source paced on a given clock (InputConfig::clock) rather than real
    // time: its queue follows that clock (ClockFollower).
    virtual bool followsClock() const { return false; }
    // Such a source: a read() waits for the clock to pass a time after
    // `clockTime`.
    virtual bool waitingForClockAfter(double clockTime) const { return false; }
};

std::unique_ptr<InputBackend> makeDeviceInput(const std::string& deviceName);
std::unique_ptr<InputBackend> makeWavFileInput(const InputConfig& config);
std::unique_ptr<InputBackend> makeTestInput();

}  // namespace audio
