/*
 * Holds the process-wide mixing mode and mixes one pair of samples by it.
 */
#include "Classes/voice/AQPlayerSampleSource.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

std::atomic<bool> gSimpleMixing{true};

}  // namespace

void setSimpleMixing(bool simple) {
    // Relaxed order is enough, as the flag publishes no other data.
    gSimpleMixing.store(simple, std::memory_order_relaxed);
}

bool isSimpleMixing() {
    return gSimpleMixing.load(std::memory_order_relaxed);
}

// Mixing 16384 with 16384 gives 32767 in simple mode, clamped from 32768; otherwise 0.5 + 0.5 -
// 0.25 = 0.75, which is 24576.
std::int16_t mixSamples(int a, int b) {
    if (isSimpleMixing()) return static_cast<std::int16_t>(std::clamp(a + b, -32768, 32767));
    const float x = static_cast<float>(a) / 32768.0f;
    const float y = static_cast<float>(b) / 32768.0f;
    float m;
    if (x > 0.0f && y > 0.0f)
        m = x + y - x * y;
    else if (x < 0.0f && y < 0.0f)
        m = x + y + x * y;
    else
        m = x + y;
    m = std::min(m, 1.0f);
    if (m < -1.0f) return -32768;
    return static_cast<std::int16_t>(std::min(std::trunc(m * 32768.0f), 32767.0f));
}
