#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/Context.h"
#include "platform/foundation/RandomSeed.h"

namespace {

// The first seeds of a fresh app context, made repeatable by `start`.
std::vector<std::uint64_t> seedsOfARun(const std::function<void()>& start) {
    foundation::Context::Scope run;
    start();
    std::vector<std::uint64_t> seeds;
    for (int i = 0; i < 4; ++i) seeds.push_back(foundation::randomSeed());
    return seeds;
}

// Names a seed in the environment for its lifetime.
struct SeedInEnvironment {
    explicit SeedInEnvironment(const char* seed) { ::setenv(foundation::kSeedVariable, seed, 1); }
    ~SeedInEnvironment() { ::unsetenv(foundation::kSeedVariable); }
};

}  // namespace

TEST(RandomSeed, ARunFromASeedDrawsTheSameSeedsAgain) {
    const auto fromSeven = [] { foundation::setRepeatableSeed(7); };
    const auto seven = seedsOfARun(fromSeven);
    EXPECT_EQ(seedsOfARun(fromSeven), seven);
    EXPECT_NE(seven[0], seven[1]) << "a sequence, not one seed";
    EXPECT_NE(seedsOfARun([] { foundation::setRepeatableSeed(8); }), seven);

    struct Case {
        const char* variable;  // what the environment names
        bool repeatable;       // whether the run repeats the seed 7 run
    } cases[] = {{"7", true}, {"", false}, {"7x", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("ZIBBO_SEED=") + c.variable);
        SeedInEnvironment environment(c.variable);
        const auto run = seedsOfARun([] {});
        EXPECT_EQ(run == seven, c.repeatable);
        EXPECT_EQ(seedsOfARun([] {}) == run, c.repeatable);
    }
}
