#include "platform/foundation/RandomSeed.h"

#include <atomic>
#include <random>

namespace foundation {

std::uint64_t randomSeed() {
#ifdef ZB_REPEATABLE_SEEDS
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1);
#else
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) | device();
#endif
}

}  // namespace foundation
