/*
 * Tests five neighbouring dB levels for a peak, comparing each step with kStep.
 */
#include "Classes/voice/KxPeakValues.h"

#include <cmath>

float KxPeakValues::sum() const {
    float s = 0.0f;
    for (float v : values) s += v;
    return s;
}

bool KxPeakValues::hasShape(const std::array<float, 5>& v) {
    return v[1] - v[0] >= kStep && v[2] - v[1] >= kStep && v[2] - v[3] >= kStep && v[3] - v[4] >= kStep;
}

bool KxPeakValues::isPeak() const {
    if (!(centre() >= minPeakValue)) return false;
    if (hasShape(values)) return true;
    // One side is lowered at a time, on a fresh copy: -10, -5, 0, 0, -5 fails as it stands but
    // passes once the right neighbour becomes -0.5.
    for (int side : {1, 3}) {
        if (std::fabs(values[2] - values[static_cast<std::size_t>(side)]) > kStep) continue;
        std::array<float, 5> lowered = values;
        lowered[static_cast<std::size_t>(side)] -= kStep;
        if (hasShape(lowered)) return true;
    }
    return false;
}
