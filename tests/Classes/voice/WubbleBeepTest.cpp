/*
 * Checks the synthesis of audio codes made of eight tones, from the table that spreads a code's
 * bits over tone symbols to the finished 16-bit samples. The table is held against its rule for
 * all 256 codes, the samples against a directly computed sine and against the power at each
 * candidate frequency. Refused input must return 0 and leave the destination as it was. The tests
 * share no state: each one that synthesizes fills a buffer of its own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "Classes/voice/WubbleBeep.h"

namespace {

// The power of `frequency` in samples[from, from + count) (Goertzel).
double goertzel(const std::vector<std::int16_t>& samples, size_t from, size_t count, double frequency, int rate) {
    const double w = 2 * M_PI * frequency / rate;
    const double coeff = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    // The recurrence needs just its last two values. The result is a squared magnitude not divided
    // by count, so two powers compare fairly only over windows of equal length.
    for (size_t i = from; i < from + count; ++i) {
        double s0 = samples[i] + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - coeff * s1 * s2;
}

TEST(WubbleBeep, CodeTableRowsFollowTheRule) {
    const std::map<int, WubbleCodeRow> examples = {
        {0, {1, 2, 5, 2, 5, 2, 5, 2}},   {1, {1, 3, 4, 2, 5, 2, 5, 2}},   {38, {1, 4, 2, 3, 2, 4, 5, 2}},
        {218, {1, 4, 2, 4, 2, 3, 4, 5}}, {255, {1, 5, 2, 5, 2, 5, 2, 5}},
    };
    for (const auto& [code, row] : examples) EXPECT_EQ(wubbleCodeTable()[code], row) << code;

    for (int c = 0; c < 256; ++c) {
        const auto& row = wubbleCodeTable()[c];
        EXPECT_EQ(row[0], 1);
        int decoded = 0;
        // Tones 1, 3, 5 and 7 each carry two bits as symbol minus 2, lowest pair first. Code 218
        // has 4, 4, 3, 5 there: 2 + (2 << 2) + (1 << 4) + (3 << 6) = 2 + 8 + 16 + 192 = 218.
        for (int k = 0; k < 4; ++k) decoded |= (row[1 + 2 * k] - 2) << (2 * k);
        EXPECT_EQ(decoded, c);
        for (int t = 1; t < 8; ++t) EXPECT_NE(row[t], row[t - 1]) << "code " << c << " tone " << t;
    }
}

TEST(WubbleBeep, OneCodeIsEightTonesWithGapsAt44100) {
    std::vector<std::int16_t> out(52920, 0x7777);
    // Eight tones of 1764 samples and seven gaps of 4851 make 14112 + 33957 = 48069; no gap
    // follows the last tone.
    const int n = synthesizeWubbleBeep(218, out.data(), out.size(), 44100);
    ASSERT_EQ(n, 48069);
    EXPECT_EQ(wubbleBeepLength(218, 44100), 48069u);
    EXPECT_EQ(out[48069], 0x7777);  // nothing past the code

    // Tone t starts at t x (1764 + 4851); the gaps are silent.
    for (int t = 0; t < 7; ++t) {
        const int gapStart = t * 6615 + 1764;
        for (int i = gapStart; i < gapStart + 4851; ++i) ASSERT_EQ(out[i], 0) << i;
    }

    // Sample 0 is 0; from 220 to 1543 the envelope is full.
    EXPECT_EQ(out[0], 0);
    // The samples are compared exactly, so the step and the product stay in float; a sine taken in
    // double could truncate to a neighbouring value.
    const auto step = static_cast<float>(17575.0 * 2.0 * M_PI / 44100.0);
    for (int i = 220; i <= 1543; ++i)
        ASSERT_EQ(out[i], static_cast<std::int16_t>(std::sin(step * static_cast<float>(i)) * 16384.0f)) << i;
    // 16384 / 200 is 81 in integers, so the samples next to either edge must stay below 82, which
    // an abrupt start or end at full level would exceed.
    EXPECT_LT(std::abs(out[1]), 16384 / 200 + 1);
    EXPECT_LT(std::abs(out[1763]), 16384 / 200 + 1);
}

TEST(WubbleBeep, GoertzelFindsEachToneFrequency) {
    std::vector<std::int16_t> out(48069);
    ASSERT_EQ(synthesizeWubbleBeep(218, out.data(), out.size(), 44100), 48069);
    const auto& row = wubbleCodeTable()[218];
    for (int t = 0; t < 8; ++t) {
        const size_t from = static_cast<size_t>(t) * 6615;
        int best = 0;
        double bestPower = -1;
        for (int symbol = 1; symbol <= 5; ++symbol) {
            // A window of 1764 samples resolves 44100 / 1764 = 25 Hz.
            double p = goertzel(out, from, 1764, kWubbleFrequencies[symbol], 44100);
            if (p > bestPower) {
                bestPower = p;
                best = symbol;
            }
        }
        EXPECT_EQ(best, row[t]) << "tone " << t;
    }
    // The first tone is the lead tone, 17575 Hz, well above its neighbour.
    EXPECT_GT(goertzel(out, 0, 1764, 17575, 44100), 100 * goertzel(out, 0, 1764, 17800, 44100));
}

TEST(WubbleBeep, NothingForBadCodesRatesOrAShortDestination) {
    struct Case {
        int code, rate;
        size_t capacity;
    };
    // Code 0 needs 48069 samples at 44100 Hz, so 48068 is one too few.
    const Case cases[] = {
        {256, 44100, 60000}, {-1, 44100, 60000}, {-42, 44100, 60000}, {0, 22050, 60000},
        {0, 39999, 60000},   {0, 44100, 48068},  {0, 44100, 0},
    };
    for (const auto& c : cases) {
        // At least one sample is allocated, so that even capacity 0 has a marker to check
        // afterwards.
        std::vector<std::int16_t> out(std::max<size_t>(c.capacity, 1), 0x5555);
        EXPECT_EQ(synthesizeWubbleBeep(c.code, out.data(), c.capacity, c.rate), 0) << c.code << " " << c.rate;
        for (auto s : out) ASSERT_EQ(s, 0x5555);
    }
    // One sample short of a 1764-sample tone, so even the existing symbol 1 gives nothing.
    std::vector<std::int16_t> tone(1763);
    EXPECT_EQ(renderWubbleTone(1, tone.data(), tone.size(), 44100), 0);
    EXPECT_EQ(renderWubbleTone(6, tone.data(), tone.size(), 44100), 0);
}

TEST(WubbleBeep, OtherRatesScaleTheLengths) {
    // 48000 Hz: 1920-sample tones, 5280-sample gaps.
    EXPECT_EQ(wubbleBeepLength(0, 48000), 8u * 1920u + 7u * 5280u);
    std::vector<std::int16_t> out(wubbleBeepLength(0, 48000));
    // A destination of exactly the reported length is enough: 15360 + 36960 = 52320 samples.
    EXPECT_EQ(synthesizeWubbleBeep(0, out.data(), out.size(), 48000), static_cast<int>(out.size()));
}

}  // namespace
