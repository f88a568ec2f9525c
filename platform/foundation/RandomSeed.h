#pragma once

// Seeds for the libraries' pseudo-random engines: shuffles and unique file
// names, never secrets (those come from security::randomBytes). Any thread.
#include <cstdint>

namespace foundation {

// A fresh seed from the system generator. Built with ZB_REPEATABLE_SEEDS
// (the fuzzers), the same sequence of seeds in every run, so that a run can
// be repeated exactly.
std::uint64_t randomSeed();

}  // namespace foundation
