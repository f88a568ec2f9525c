#pragma once

#include <cstdint>

// A uniformly random 32-bit value, for the character's animations and
// screens (random frames, sounds and idle delays). Any thread: each thread
// draws from its own engine, seeded from the system's entropy source.
std::uint32_t random32();
