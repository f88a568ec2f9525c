#pragma once

// What the player mixes over its primary source, and how two samples mix.

#include <cstdint>

// A source of 16-bit samples at 44100 Hz that mixes itself into the player's
// output. The player calls it with its extra-source list locked: reads on the
// output thread, closing on the main thread.
class AQPlayerSampleSource {
public:
    virtual ~AQPlayerSampleSource() = default;

    // Mixes the source's next samples into `buffer` (n output samples) and
    // answers how many output samples it covered; 0 when it produced nothing
    // (it may be done).
    virtual std::uint32_t readSamples(std::int16_t* buffer, std::uint32_t packetsToRead) = 0;
    // The source will produce nothing more.
    virtual bool isDone() const = 0;
    // Releases what the source reads from and marks it done.
    virtual void closeFile() = 0;
    // Right shift applied to every sample before mixing (1 halves it).
    virtual void setDivAmplitudeFactor(int factor) = 0;
};

// Mixes the source sample `b` into the output sample `a`.
//   Simple mode: a + b, clamped to -32768..32767.
//   Otherwise, with x = a / 32768 and y = b / 32768: two samples of the same
//   sign combine as x + y - x*y (both positive) or x + y + x*y (both
//   negative), so that the sum approaches but never passes full scale; samples
//   of opposite signs add. The result is -32768 below -1, else
//   trunc(m x 32768) limited to 32767.
std::int16_t mixSamples(int a, int b);

// Simple mode is on unless turned off; the character screen keeps it on.
void setSimpleMixing(bool simple);
bool isSimpleMixing();
