#pragma once

// Five levels in dB around one spectrum bin (the bin in the middle), and the
// test whether they form a peak there.

#include <array>

class KxPeakValues {
public:
    static constexpr float kDefaultMinPeakValue = -15.0f;
    // Rise and fall asked of each step towards and away from the centre.
    static constexpr float kStep = 0.5f;

    std::array<float, 5> values{};
    float minPeakValue = kDefaultMinPeakValue;

    float centre() const { return values[2]; }
    float sum() const;
    // The centre reaches minPeakValue, and the levels rise by at least kStep
    // each bin up to it and fall by at least kStep each bin after it. A tone
    // between two bins fills both: a neighbour within kStep of the centre is
    // lowered by kStep and the shape tested again.
    bool isPeak() const;

private:
    static bool hasShape(const std::array<float, 5>& v);
};
