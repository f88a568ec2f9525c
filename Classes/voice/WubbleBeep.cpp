/*
 * Turns a code 0..255 into 16-bit samples of eight sine tones with silence between them. A table
 * built once holds the symbols of every code; the synthesiser looks up its row and renders tone
 * after tone into the caller's buffer. All lengths come from the same three helpers, so the length
 * announced beforehand equals the samples written.
 */
#include "Classes/voice/WubbleBeep.h"

#include <cmath>
#include <cstring>

namespace {

// The separator between data symbols a (before) and b (after), both 2..5.
constexpr int kSeparator[4][4] = {
    {5, 4, 5, 3},
    {4, 5, 2, 4},
    {5, 2, 2, 3},
    {3, 4, 3, 2},
};

std::array<WubbleCodeRow, 256> makeTable() {
    std::array<WubbleCodeRow, 256> table{};
    for (int c = 0; c < 256; ++c) {
        WubbleCodeRow& row = table[static_cast<std::size_t>(c)];
        row[0] = 1;
        // Code 218 is 11011010 in binary; its pairs from the low end are 2, 2, 1, 3, so the data
        // symbols are 4, 4, 3, 5 and the full row is 1 4 2 4 2 3 4 5.
        for (int k = 0; k < 4; ++k) row[static_cast<std::size_t>(1 + 2 * k)] = 2 + ((c >> (2 * k)) & 3);
        for (int k = 0; k < 3; ++k) {
            int a = row[static_cast<std::size_t>(1 + 2 * k)];
            int b = row[static_cast<std::size_t>(3 + 2 * k)];
            // A separator keeps two neighbouring tones different even when both data symbols are
            // equal.
            row[static_cast<std::size_t>(2 + 2 * k)] = kSeparator[a - 2][b - 2];
        }
    }
    return table;
}

int toneLength(int sampleRate) { return static_cast<int>(static_cast<float>(sampleRate) * 0.04f); }
int rampLength(int sampleRate) { return static_cast<int>(static_cast<float>(sampleRate) * 0.005f); }
int gapLength(int sampleRate) { return static_cast<int>(static_cast<float>(sampleRate) * 0.11f); }

// At 40000 Hz half the rate is 20000, still above the highest tone of 18400 Hz.
bool validBeep(int code, int sampleRate) { return code >= 0 && code <= 255 && sampleRate >= 40000; }

}  // namespace

const std::array<WubbleCodeRow, 256>& wubbleCodeTable() {
    static const std::array<WubbleCodeRow, 256> table = makeTable();
    return table;
}

std::size_t wubbleBeepLength(int code, int sampleRate) {
    if (!validBeep(code, sampleRate)) return 0;
    // At 44100 Hz: 8 * 1764 + 7 * 4851 = 48069.
    return static_cast<std::size_t>(8 * toneLength(sampleRate) + 7 * gapLength(sampleRate));
}

int renderWubbleTone(int symbol, std::int16_t* destination, std::size_t capacity, int sampleRate) {
    if (symbol < 1 || symbol > 5 || sampleRate <= 0 || !destination) return 0;
    const int count = toneLength(sampleRate);
    const int ramp = rampLength(sampleRate);
    if (count <= 0 || static_cast<std::size_t>(count) > capacity) return 0;
    const auto step = static_cast<float>(kWubbleFrequencies[static_cast<std::size_t>(symbol)] * 2.0 * M_PI /
                                         static_cast<double>(sampleRate));
    for (int i = 0; i < count; ++i) {
        float value = std::sin(step * static_cast<float>(i));
        // Fades the tone in and out over 5 ms (220 samples at 44100 Hz), since an abrupt edge
        // would be heard as a click.
        if (ramp > 0) {
            if (i < ramp)
                value *= static_cast<float>(i) / static_cast<float>(ramp);
            else if (i >= count - ramp)
                value *= static_cast<float>(count - i) / static_cast<float>(ramp);
        }
        // The peak is half of the 16-bit range.
        destination[i] = static_cast<std::int16_t>(value * 16384.0f);
    }
    return count;
}

int synthesizeWubbleBeep(int code, std::int16_t* destination, std::size_t capacity, int sampleRate) {
    const std::size_t length = wubbleBeepLength(code, sampleRate);
    // The whole length is checked here because the gaps below are cleared without a check of their
    // own.
    if (length == 0 || !destination || length > capacity) return 0;
    const WubbleCodeRow& row = wubbleCodeTable()[static_cast<std::size_t>(code)];
    const int gap = gapLength(sampleRate);
    std::size_t at = 0;
    for (int t = 0; t < 8; ++t) {
        at += static_cast<std::size_t>(renderWubbleTone(row[static_cast<std::size_t>(t)], destination + at,
                                                        capacity - at, sampleRate));
        if (t < 7) {
            std::memset(destination + at, 0, static_cast<std::size_t>(gap) * sizeof(std::int16_t));
            at += static_cast<std::size_t>(gap);
        }
    }
    return static_cast<int>(at);
}
