#pragma once

#include <cstdint>

// A uniformly random 32-bit value, for the character's animations and
// screens (random frames, sounds and idle delays). Any thread: the draws
// come from one engine of the app context, seeded by
// foundation::randomSeed(), so a repeatable run draws the same values.
std::uint32_t random32();
