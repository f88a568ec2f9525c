#pragma once

// The voice engine's state word: every flag of VoiceState as one bit of one
// atomic, so that a reader on any thread gets all of them from the same
// moment. The processor sets its bits, the recorder its own; nobody waits.

#include <atomic>
#include <cstdint>

#include "Classes/voice/VoiceState.h"

class VoiceStateCell {
public:
    enum Flag : std::uint8_t {
        kRunning = 1,
        kSuspended = 2,
        kVoiceStarted = 4,
        kEnded = 8,
        kFinished = 16,
        kResetPending = 32,
    };

    bool test(Flag flag) const { return (bits_.load(std::memory_order_acquire) & flag) != 0; }
    void set(Flag flag, bool on) {
        if (on)
            bits_.fetch_or(flag, std::memory_order_acq_rel);
        else
            bits_.fetch_and(static_cast<std::uint8_t>(~flag), std::memory_order_acq_rel);
    }
    VoiceState snapshot() const {
        const std::uint8_t bits = bits_.load(std::memory_order_acquire);
        return {(bits & kRunning) != 0, (bits & kSuspended) != 0, (bits & kVoiceStarted) != 0,
                (bits & kEnded) != 0,   (bits & kFinished) != 0,  (bits & kResetPending) != 0};
    }

private:
    std::atomic<std::uint8_t> bits_{0};
};
