// The voice processor over a 15 s utterance against SoundTouch alone on the
// same samples with the same settings. Counters: "x_realtime" is seconds of
// audio handled per second; "rtf" is its inverse (processing time per second
// of audio). ProcessorOverSoundTouch times both in each iteration and reports
// the processor's time as a multiple of SoundTouch's.

#include <benchmark/benchmark.h>

#include <SoundTouch.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

#include "Classes/voice/SoundProcessing.h"

namespace {

constexpr int kRate = 11025;
// A tenth of a second: 11025 / 10 = 1102.5, rounded up.
constexpr int kBuffer = 1103;
constexpr double kSeconds = 15.0;

// 0.3 s of faint noise, 15 s of a voiced sound gliding in pitch, then enough
// quiet to end the utterance.
const std::vector<std::int16_t>& utterance() {
    static const std::vector<std::int16_t> s = [] {
        std::vector<std::int16_t> v;
        // The fixed seed gives the same samples in every run. The trailing quiet carries on from
        // the state the leading one left, as x is captured by reference.
        std::uint32_t x = 1;
        auto quiet = [&](int n) {
            for (int i = 0; i < n; ++i) {
                // The remainder lies in 0..120, so the noise stays within -60..60. The shift drops
                // the low bits, which repeat soonest in a generator that wraps at a power of two.
                x = x * 1664525u + 1013904223u;
                v.push_back(static_cast<std::int16_t>(static_cast<int>((x >> 8) % 121) - 60));
            }
        };
        quiet(3 * kBuffer);
        const int voiced = static_cast<int>(kSeconds * kRate);
        double phase = 0.0;
        for (int i = 0; i < voiced; ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double f = 180.0 + 60.0 * std::sin(2 * std::numbers::pi * 0.7 * t);
            // The phase is accumulated step by step, so the glide between 120 and 240 Hz has no
            // jumps in the waveform.
            phase += 2 * std::numbers::pi * f / kRate;
            const double envelope = 0.6 + 0.4 * std::sin(2 * std::numbers::pi * 3.0 * t);
            // The envelope moves between 0.2 and 1.0 and the two sines sum to less than 1.3, so
            // the peak stays below 11700 and fits 16 bits.
            v.push_back(static_cast<std::int16_t>(9000.0 * envelope * (std::sin(phase) + 0.3 * std::sin(2 * phase))));
        }
        quiet(7 * kBuffer);
        return v;
    }();
    return s;
}

// Counts whole buffers only: 176405 samples / 1103 gives 159, and the last 1028 samples of quiet
// are not fed.
int buffers() {
    return static_cast<int>(utterance().size()) / kBuffer;
}

// Runs one utterance through the processor and returns the seconds taken. The processor is reused
// between calls, so each run starts with a reset; feeding stops early once it reports the end of
// the utterance.
double runProcessor(SoundProcessing& p, std::vector<std::int16_t>& answer) {
    const auto start = std::chrono::steady_clock::now();
    const auto& s = utterance();
    p.reset(true);
    for (int i = 0; i < buffers() && !p.ended(); ++i)
        p.processBuffer(s.data() + static_cast<std::size_t>(i) * kBuffer, kBuffer);
    p.finish();
    benchmark::DoNotOptimize(p.readOutput(answer.data(), static_cast<int>(answer.size())));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Raises the pitch by 6 semitones (a factor of about 1.41) and the playback rate by 15 %, which
// shortens the output to 1 / 1.15 of the input. The sample rate and channel count must be set
// before any samples are put.
void setUp(soundtouch::SoundTouch& st) {
    st.setSampleRate(kRate);
    st.setChannels(1);
    st.setTempoChange(0);
    st.setPitchSemiTones(6);
    st.setRateChange(15);
    st.setSetting(SETTING_USE_QUICKSEEK, 0);
    st.setSetting(SETTING_USE_AA_FILTER, 0);
    st.setSetting(SETTING_SEQUENCE_MS, 40);
    st.setSetting(SETTING_SEEKWINDOW_MS, 15);
    st.setSetting(SETTING_OVERLAP_MS, 8);
}

// SoundTouch alone: every buffer from the one before the voice on, converted,
// put and received, then flushed.
double runSoundTouch(soundtouch::SoundTouch& st, std::vector<float>& scratch, std::vector<float>& out) {
    const auto start = std::chrono::steady_clock::now();
    const auto& s = utterance();
    // Drops samples left from the previous run but keeps the settings, so setUp is needed only
    // once per object.
    st.clear();
    std::size_t received = 0;
    // The voice starts at buffer 3, after three buffers of noise.
    for (int i = 2; i < buffers(); ++i) {
        const std::int16_t* b = s.data() + static_cast<std::size_t>(i) * kBuffer;
        for (int j = 0; j < kBuffer; ++j)
            scratch[static_cast<std::size_t>(j)] = b[j] * (1.0f / 32768.0f);
        st.putSamples(scratch.data(), kBuffer);
        // A batch is requested only while a full 2048 samples still fit in the output. The 157
        // buffers fed shrink to about 150600 samples, within its 165375.
        while (received + 2048 <= out.size()) {
            const unsigned n = st.receiveSamples(out.data() + received, 2048);
            if (n == 0)
                break;
            received += n;
        }
    }
    // Pushes out what SoundTouch still holds internally; the loop below then collects that tail.
    st.flush();
    while (received + 2048 <= out.size()) {
        const unsigned n = st.receiveSamples(out.data() + received, 2048);
        if (n == 0)
            break;
        received += n;
    }
    benchmark::DoNotOptimize(received);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Call after the timing loop, when the iteration count is final. One utterance is 176405 / 11025,
// about 16.0 s with its quiet parts; 10 iterations in 0.8 s would give an x_realtime of 200 and an
// rtf of 0.005.
void reportSpeed(benchmark::State& state) {
    const double audio = static_cast<double>(utterance().size()) / kRate * static_cast<double>(state.iterations());
    state.counters["x_realtime"] = benchmark::Counter(audio, benchmark::Counter::kIsRate);
    state.counters["rtf"] = benchmark::Counter(audio, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_SoundProcessing(benchmark::State& state) {
    SoundProcessing p(15 * kRate, 2048);
    std::vector<std::int16_t> answer(15 * kRate);
    for (auto _ : state)
        runProcessor(p, answer);
    reportSpeed(state);
}
BENCHMARK(BM_SoundProcessing)->Unit(benchmark::kMillisecond);

void BM_SoundTouchAlone(benchmark::State& state) {
    soundtouch::SoundTouch st;
    setUp(st);
    std::vector<float> scratch(kRate), out(15 * kRate);
    for (auto _ : state)
        runSoundTouch(st, scratch, out);
    reportSpeed(state);
}
BENCHMARK(BM_SoundTouchAlone)->Unit(benchmark::kMillisecond);

void BM_ProcessorOverSoundTouch(benchmark::State& state) {
    SoundProcessing p(15 * kRate, 2048);
    std::vector<std::int16_t> answer(15 * kRate);
    soundtouch::SoundTouch st;
    setUp(st);
    std::vector<float> scratch(kRate), out(15 * kRate);
    double processor = 0.0, alone = 0.0;
    // Both run in every iteration, so a change in the machine's load during the benchmark touches
    // both totals.
    for (auto _ : state) {
        processor += runProcessor(p, answer);
        alone += runSoundTouch(st, scratch, out);
    }
    // A ratio of the summed times, not a mean of ratios: 0.3 s against 0.2 s gives 1.5.
    state.counters["ratio"] = alone > 0.0 ? processor / alone : 0.0;
}
BENCHMARK(BM_ProcessorOverSoundTouch)->Unit(benchmark::kMillisecond);

}  // namespace
