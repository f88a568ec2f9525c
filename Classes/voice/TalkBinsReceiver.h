#pragma once

// The receiver of the voice processor's mouth levels (the talk animation).
//
// Its monitor is the lock that the processor takes around its work on a
// buffer, and its own lock inside it. The monitor is recursive: the
// processor delivers the levels while it holds it, and the receiver may take
// it again to guard the values it stores. Only the main thread takes it; the
// audio threads never do (see AQRecorder).

#include <cstdint>
#include <mutex>

class TalkBinsReceiver {
public:
    virtual ~TalkBinsReceiver() = default;

    // `values` holds at least max(count, 1) levels (0..31744, one per 0.1 s
    // of answer); the receiver copies what it keeps. `chunksToRepeatAtEnd` of
    // the last values are to be repeated once at the end.
    virtual void setAudioChunks(const std::int32_t* values, int count, int chunksToRepeatAtEnd) = 0;

    std::recursive_mutex& monitor() { return monitor_; }

private:
    std::recursive_mutex monitor_;
};
