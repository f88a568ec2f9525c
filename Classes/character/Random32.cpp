/*
 * Draws values from a Mersenne Twister kept in the current app context, holding its mutex during
 * the draw because the engine changes its state with every number.
 */
#include "Classes/character/Random32.h"

#include <mutex>
#include <random>

#include "platform/foundation/Context.h"
#include "platform/foundation/RandomSeed.h"

namespace {

// The engine of one app context.
struct Random32Engine {
    Random32Engine() {
        const std::uint64_t seed = foundation::randomSeed();
        // Both halves of the 64-bit seed are passed on, so the high word influences the sequence
        // too.
        std::seed_seq words{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32)};
        engine.seed(words);
    }
    std::mutex mutex;
    std::mt19937 engine;
};

}  // namespace

std::uint32_t random32() {
    auto& random = foundation::Context::current().object<Random32Engine>();
    std::lock_guard<std::mutex> lock(random.mutex);
    return static_cast<std::uint32_t>(random.engine());
}
