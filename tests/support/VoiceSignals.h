#pragma once

// Synthesised microphone signals and a recording mouth-level receiver for
// the voice tests.

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <mutex>
#include <numbers>
#include <vector>

#include "Classes/voice/SoundProcessing.h"
#include "Classes/voice/TalkBinsReceiver.h"

namespace voicetest {

constexpr int kRate = 11025;
constexpr int kBuffer = 1103;  // 0.1 s buffers of the recorder

// The processor's whole answer as 16-bit samples.
inline std::vector<std::int16_t> answerOf(SoundProcessing& p) {
    std::vector<std::int16_t> out(static_cast<std::size_t>(p.capacity()) + 100);
    out.resize(static_cast<std::size_t>(p.readOutput(out.data(), static_cast<int>(out.size()))));
    return out;
}

// A tone with a weaker second harmonic (a voiced sound whose zero crossings
// still follow the fundamental), `amp` in 16-bit units.
inline std::vector<std::int16_t> voice(int n, double freq, double amp, long offset = 0) {
    std::vector<std::int16_t> s(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(offset + i) / kRate;
        const double v = std::sin(2 * std::numbers::pi * freq * t) + 0.3 * std::sin(4 * std::numbers::pi * freq * t);
        s[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(std::lround(amp * v / 1.3));
    }
    return s;
}

// Faint deterministic noise, |x| <= amp.
inline std::vector<std::int16_t> noise(int n, int amp, std::uint32_t seed = 1) {
    std::vector<std::int16_t> s(static_cast<std::size_t>(n));
    std::uint32_t x = seed * 2654435761u + 12345u;
    for (auto& v : s) {
        x = x * 1664525u + 1013904223u;
        v = static_cast<std::int16_t>(static_cast<int>((x >> 8) % static_cast<std::uint32_t>(2 * amp + 1)) - amp);
    }
    return s;
}

// `loud` samples of value `level` (alternating sign) spread over a buffer of
// `n` samples whose other samples have value `rest`.
inline std::vector<std::int16_t> spikes(int n, int loud, int level, int rest = 0) {
    std::vector<std::int16_t> s(static_cast<std::size_t>(n), static_cast<std::int16_t>(rest));
    for (int i = 0; i < loud; ++i)
        s[static_cast<std::size_t>(i * (n / std::max(loud, 1)))] = static_cast<std::int16_t>(i % 2 ? -level : level);
    return s;
}

// Frequency from upward zero crossings between `from` and `to`.
template <typename T>
double zeroCrossingFrequency(const T* s, std::size_t from, std::size_t to, double rate) {
    int crossings = 0;
    std::size_t first = 0, last = 0;
    for (std::size_t i = from + 1; i < to; ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            if (crossings == 0)
                first = i;
            last = i;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) * rate / static_cast<double>(last - first) : 0.0;
}

// Keeps every delivery of mouth levels. Takes its own monitor while storing,
// as a talk animation guarding its values would.
class RecordingReceiver : public TalkBinsReceiver {
public:
    struct Delivery {
        std::vector<std::int32_t> values;
        int count;
        int repeat;
    };
    void setAudioChunks(const std::int32_t* values, int count, int chunksToRepeatAtEnd) override {
        std::lock_guard lock(monitor());
        Delivery d;
        d.values.assign(values, values + std::max(count, 1));
        d.count = count;
        d.repeat = chunksToRepeatAtEnd;
        deliveries.push_back(std::move(d));
        if (onDelivery)
            onDelivery();
    }
    std::size_t deliveryCount() {
        std::lock_guard lock(monitor());
        return deliveries.size();
    }
    std::vector<Delivery> deliveries;
    std::function<void()> onDelivery;
};

}  // namespace voicetest
