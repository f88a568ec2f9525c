#include "platform/foundation/RandomSeed.h"

#include <cstdlib>
#include <mutex>
#include <optional>
#include <random>

#include "platform/foundation/Context.h"

namespace foundation {

namespace {

// The seeds of one app context: none while they come from the system.
struct SeedSequence {
    std::mutex mutex;
    bool asked = false;  // whether the environment was read
    std::optional<std::uint64_t> state;
};

// The seed a run names in the environment, if it names one (decimal).
std::optional<std::uint64_t> seedFromEnvironment() {
#ifdef ZB_REPEATABLE_SEEDS
    return 1;
#else
    const char* text = std::getenv(kSeedVariable);
    if (!text || !*text) return std::nullopt;
    char* end = nullptr;
    const unsigned long long seed = std::strtoull(text, &end, 10);
    if (*end != '\0') return std::nullopt;
    return seed;
#endif
}

// SplitMix64: well-spread seeds from consecutive states.
std::uint64_t splitMix64(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

}  // namespace

std::uint64_t randomSeed() {
    auto& sequence = Context::current().object<SeedSequence>();
    {
        std::lock_guard<std::mutex> lock(sequence.mutex);
        if (!sequence.asked) {
            sequence.asked = true;
            if (!sequence.state) sequence.state = seedFromEnvironment();
        }
        if (sequence.state) return splitMix64(*sequence.state);
    }
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) | device();
}

void setRepeatableSeed(std::uint64_t seed) {
    auto& sequence = Context::current().object<SeedSequence>();
    std::lock_guard<std::mutex> lock(sequence.mutex);
    sequence.asked = true;
    sequence.state = seed;
}

}  // namespace foundation
