#pragma once

// Toy tone codes: a code 0..255 is sent as 8 tones of 40 ms from five
// frequencies between 17575 and 18400 Hz, with 110 ms of silence between
// tones.

#include <array>
#include <cstddef>
#include <cstdint>

// Symbols 1..5 and their frequencies in Hz.
inline constexpr std::array<double, 6> kWubbleFrequencies{0.0, 17575.0, 17800.0, 17975.0, 18170.0, 18400.0};

// The 8 symbols of every code: a lead tone, four 2-bit data tones (least
// significant first) and three separators that differ from both neighbours.
using WubbleCodeRow = std::array<int, 8>;
const std::array<WubbleCodeRow, 256>& wubbleCodeTable();

// Samples one code takes at `sampleRate` (48069 at 44100 Hz); 0 for a code
// outside 0..255 or a rate below 40000.
std::size_t wubbleBeepLength(int code, int sampleRate);

// Writes one tone of `symbol` (1..5) into `destination`; answers the samples
// written (1764 at 44100 Hz), or 0 when the tone does not fit in `capacity`
// samples or the symbol is unknown.
int renderWubbleTone(int symbol, std::int16_t* destination, std::size_t capacity, int sampleRate);

// Writes code `code` (tones and the gaps between them) into `destination`;
// answers the samples written, or 0 (nothing written) for a code outside
// 0..255, a rate below 40000, or a code that does not fit in `capacity`.
int synthesizeWubbleBeep(int code, std::int16_t* destination, std::size_t capacity, int sampleRate);
