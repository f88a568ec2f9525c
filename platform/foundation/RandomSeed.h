#pragma once

// Seeds for the app's own pseudo-random engines: the shuffled orders, the
// character's random frames, sounds and delays, the parental gate's digits,
// the banner view's weighted draw. Never for secrets, tokens or nonces
// (those come from security::randomBytes), nor for names that keep two
// processes apart (uniqueSibling takes the system's). Any thread.
//
// The seeds come from the system generator, unless the run is repeatable:
// then they are a fixed sequence from a starting seed, so that a run that
// draws in the same order draws the same numbers. A run is repeatable when
// the environment names a seed (kSeedVariable, read at an app context's
// first draw), after setRepeatableSeed, and always when built with
// ZB_REPEATABLE_SEEDS (the fuzzers: from seed 1). The sequence belongs to the
// current app context, so every context (every test) starts its own.
#include <cstdint>

namespace foundation {

inline constexpr const char* kSeedVariable = "ZIBBO_SEED";

// The next seed: fresh from the system, or the next of the repeatable
// sequence.
std::uint64_t randomSeed();

// Makes the current app context's seeds the repeatable sequence that starts
// from `seed` (the same `seed`, the same seeds after it).
void setRepeatableSeed(std::uint64_t seed);

}  // namespace foundation
