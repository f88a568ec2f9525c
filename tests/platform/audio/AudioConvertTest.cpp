/*
 * Checks the conversion of interleaved float samples between channel counts, rates and sample
 * formats. Generated sine tones go through the converters, and the level and pitch of the result
 * are measured away from its ends, or its samples are compared with exact values. The one-call
 * conversion also serves as the reference for SampleConverter, which must give the same samples in
 * runs of different sizes, from memory or through a reader.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/audio/AudioConvert.h"

namespace {

// Each channel carries the same sine, starting at phase zero, so averaging the channels to mono
// keeps the amplitude.
std::vector<float> tone(std::size_t frames, std::uint32_t channels, double rate, double freq, float amp) {
    std::vector<float> s(frames * channels);
    for (std::size_t f = 0; f < frames; ++f)
        for (std::uint32_t c = 0; c < channels; ++c)
            s[f * channels + c] = amp * static_cast<float>(std::sin(2 * std::numbers::pi * freq * f / rate));
    return s;
}

// The range counts samples, not frames, and must not be empty, as the sum is divided by its
// length. Over many periods a sine of amplitude 0.5 gives 0.5 / sqrt(2), about 0.354.
double rms(const std::vector<float>& s, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += static_cast<double>(s[i]) * s[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

// Frequency from the count of upward zero crossings.
double frequency(const std::vector<float>& s, std::size_t from, std::size_t to, double rate) {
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
    // N crossings enclose N - 1 periods: crossings at samples 10, 20 and 30 at 1000 Hz give 2 *
    // 1000 / 20 = 100 Hz. Fewer than two crossings enclose no period and answer 0, which also
    // avoids dividing by zero.
    return crossings > 1 ? (crossings - 1) * rate / static_cast<double>(last - first) : 0.0;
}

TEST(AudioConvert, ChannelMaps) {
    const float stereo[] = {0.2f, 0.4f, -1.0f, 1.0f};
    // Stereo to mono is the mean of each frame: (0.2 + 0.4) / 2 = 0.3 and (-1 + 1) / 2 = 0.
    EXPECT_EQ(audio::convertChannels(stereo, 2, 2, 1), (std::vector<float>{0.3f, 0.0f}));
    const float mono[] = {0.5f, -0.25f};
    EXPECT_EQ(audio::convertChannels(mono, 2, 1, 3),
              (std::vector<float>{0.5f, 0.5f, 0.5f, -0.25f, -0.25f, -0.25f}));
    // Only mono is copied to every output channel. From stereo, the extra third channel stays
    // silent, and below, a surplus third channel is dropped rather than mixed in.
    EXPECT_EQ(audio::convertChannels(stereo, 2, 2, 3), (std::vector<float>{0.2f, 0.4f, 0.0f, -1.0f, 1.0f, 0.0f}));
    const float three[] = {1, 2, 3};
    EXPECT_EQ(audio::convertChannels(three, 1, 3, 2), (std::vector<float>{1, 2}));
}

TEST(AudioConvert, DownsamplingKeepsPassbandAndRemovesWhatWouldAlias) {
    // 44.1 kHz stereo to 11025 Hz mono: a 1 kHz tone passes at its level and
    // pitch; an 8 kHz tone (above the new Nyquist) is removed instead of
    // folding down to 3025 Hz.
    const std::size_t frames = 44100;
    auto pass = tone(frames, 2, 44100, 1000, 0.5f);
    auto out = audio::convertSamples(pass.data(), frames, 2, 44100, 1, 11025);
    ASSERT_EQ(out.size(), 11025u);
    // The first 200 and last 225 frames are left out, since a filter has input on only one side of
    // the tone's ends.
    EXPECT_NEAR(rms(out, 200, 10800), 0.5 / std::sqrt(2.0), 0.01);
    EXPECT_NEAR(frequency(out, 200, 10800, 11025), 1000.0, 1.0);

    auto alias = tone(frames, 2, 44100, 8000, 0.5f);
    auto cut = audio::convertSamples(alias.data(), frames, 2, 44100, 1, 11025);
    // Left in, the folded tone would measure about 0.354, so this limit asks for a reduction of
    // some 70 times.
    EXPECT_LT(rms(cut, 200, 10800), 0.005);
}

TEST(AudioConvert, UpsamplingAndOddRatios) {
    struct Case {
        double in, out;
        std::size_t frames, expected;
    };
    // The lengths follow frames * out / in, and a fraction of a half counts as a whole frame: 4800
    // * 11025 / 48000 = 1102.5 gives 1103.
    for (const Case c : {Case{11025, 44100, 1000, 4000}, Case{44100, 48000, 4410, 4800},
                         Case{48000, 11025, 4800, 1103}, Case{8000, 8000, 8000, 8000}}) {
        SCOPED_TRACE(std::to_string(c.in) + " -> " + std::to_string(c.out));
        auto in = tone(c.frames, 1, c.in, 440, 0.7f);
        auto out = audio::resample(in.data(), c.frames, 1, c.in, c.out);
        ASSERT_EQ(out.size(), c.expected);
        const std::size_t margin = out.size() / 10;
        EXPECT_NEAR(frequency(out, margin, out.size() - margin, c.out), 440.0, 2.0);
        EXPECT_NEAR(rms(out, margin, out.size() - margin), 0.7 / std::sqrt(2.0), 0.02);
    }
    EXPECT_TRUE(audio::resample(nullptr, 0, 1, 44100, 11025).empty());
}

TEST(AudioConvert, PieceByPieceGivesTheWholeConversion) {
    struct Case {
        std::uint32_t inChannels;
        double inRate;
        std::uint32_t outChannels;
        double outRate;
        std::size_t frames, run;
    };
    // The runs cover a single frame, lengths that leave a short last run (80 output frames in runs
    // of 33 end with 14), and a run of 4096 that is larger than the whole output of 20 frames.
    const Case cases[] = {
        {2, 1000, 1, 11025, 500, 777},   {1, 44100, 2, 11025, 4410, 100}, {3, 48000, 2, 44100, 960, 1},
        {2, 11025, 2, 11025, 300, 64},   {1, 768000, 1, 8000, 7680, 33}, {2, 22050, 1, 44100, 10, 4096},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.inRate) + " Hz x" + std::to_string(c.inChannels) + " -> " +
                     std::to_string(c.outRate) + " Hz x" + std::to_string(c.outChannels) + " in runs of " +
                     std::to_string(c.run));
        std::vector<float> in = tone(c.frames, c.inChannels, c.inRate, 300, 0.6f);
        // The step of three alternates between the channels of stereo input and hits only the
        // first of three channels, so swapped or wrongly mixed channels change the result.
        for (std::size_t i = 0; i < in.size(); i += 3)
            in[i] *= -0.5f;  // channels that differ
        const auto whole = audio::convertSamples(in.data(), c.frames, c.inChannels, c.inRate, c.outChannels,
                                                 c.outRate);
        audio::SampleConverter converter(in.data(), c.frames, c.inChannels, c.inRate, c.outChannels, c.outRate);
        ASSERT_EQ(converter.outputFrames() * c.outChannels, whole.size());
        std::vector<float> pieces;
        std::vector<float> run(c.run * c.outChannels);
        // The position counts output frames and moves by what was made, not by what was asked. The
        // last run may be short, so only its n frames are appended, and a return of 0 ends the
        // loop.
        for (std::size_t at = 0;;) {
            const std::size_t n = converter.convert(at, c.run, run.data());
            if (n == 0)
                break;
            pieces.insert(pieces.end(), run.begin(), run.begin() + static_cast<long>(n * c.outChannels));
            at += n;
        }
        // The comparison is exact on purpose: where the output is cut into runs must not change a
        // single value.
        EXPECT_EQ(pieces, whole);
        EXPECT_EQ(converter.convert(converter.outputFrames(), 10, run.data()), 0u);

        // The same with the input read as it is needed, a block at a time.
        std::size_t largestRead = 0;
        audio::SampleConverter streamed(
            [&](std::size_t first, std::size_t count, float* out) {
                // The reader is asked in input frames, so the offset and count are multiplied by
                // the channels here, and the largest count is turned into bytes for the check
                // below.
                largestRead = std::max(largestRead, count);
                std::copy_n(in.data() + first * c.inChannels, count * c.inChannels, out);
            },
            c.frames, c.inChannels, c.inRate, c.outChannels, c.outRate);
        ASSERT_EQ(streamed.outputFrames(), converter.outputFrames());
        pieces.clear();
        for (std::size_t at = 0;;) {
            const std::size_t n = streamed.convert(at, c.run, run.data());
            if (n == 0)
                break;
            pieces.insert(pieces.end(), run.begin(), run.begin() + static_cast<long>(n * c.outChannels));
            at += n;
        }
        EXPECT_EQ(pieces, whole);
        // The block limit holds whatever the run length, even at 768000 to 8000 Hz, where each
        // output frame stands for 96 input frames.
        EXPECT_LE(largestRead * c.inChannels * sizeof(float), audio::SampleConverter::kInputBlockBytes);
    }
}

TEST(AudioConvert, TheEndOfAHugeConversionComesAlone) {
    // 20 minutes at 1 kHz played at 768 kHz: almost a billion output frames,
    // of which only the last few are made.
    const std::size_t frames = 1200000;
    const auto in = tone(frames, 1, 1000, 5, 0.5f);
    audio::SampleConverter converter(in.data(), frames, 1, 1000, 1, 768000);
    ASSERT_EQ(converter.outputFrames(), frames * 768);
    std::vector<float> out(1000);
    // One input frame becomes 768 output frames, so 4000 of them are 4 s, which keeps the checked
    // stretch clear of the input's end.
    const std::size_t first = converter.outputFrames() - 4000 * 768;  // 4 s before the end
    ASSERT_EQ(converter.convert(first, out.size(), out.data()), out.size());
    for (std::size_t i = 0; i < out.size(); i += 97) {
        // The time comes from the absolute output position, 1196 s in. A slip of one input frame,
        // 1 ms, would move this steep part of the sine by about 0.016, far beyond the tolerance.
        const double t = static_cast<double>(first + i) / 768000.0;
        EXPECT_NEAR(out[i], 0.5 * std::sin(2 * std::numbers::pi * 5 * t), 1e-3) << i;
    }
}

TEST(AudioConvert, EncodesIntoQueueFormats) {
    const float in[] = {0.5f, -1.0f, 2.0f};
    std::int16_t s16[3];
    audio::encodeSamples(in, 3, audio::linearPCM(11025, 1), s16);
    // Full scale is 32768, so 0.5 becomes 16384 and -1 the lowest value. 2.0 is beyond the range
    // and is held at 32767 instead of wrapping round.
    EXPECT_EQ(s16[0], 16384);
    EXPECT_EQ(s16[1], -32768);
    EXPECT_EQ(s16[2], 32767);
    float f32[3];
    audio::encodeSamples(in, 3, audio::linearPCM(11025, 1, 32, true), f32);
    // Float output is not clipped, so a value above full scale passes unchanged.
    EXPECT_EQ(f32[2], 2.0f);
}

}  // namespace
