// The app's own randomness comes from the foundation's seed: a run from a
// seed repeats every shuffle and draw of the run before it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Classes/character/Random32.h"
#include "Classes/character/prompts/KxParentalGateView.h"
#include "KxMarketing/Utils/KxPermutationGenerator.h"
#include "KxMarketing/Utils/PermutationGenerator.h"
#include "platform/foundation/RandomSeed.h"
#include "support/ScopedAppContext.h"

using nlohmann::json;

namespace {

using Draws = std::vector<std::string>;

// The names all differ, so any change of order shows in the draws.
std::vector<std::string> names(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back("sound" + std::to_string(i));
    return out;
}

// What a run from `seed` draws from one source, in a fresh app context.
Draws runFrom(std::uint64_t seed, const std::function<Draws()>& draw) {
    // Opened before the seed is set and alive until draw() has returned, so that one run's shared
    // state does not reach the next and the comparison rests on the seed.
    zbtest::ScopedAppContext run;
    foundation::setRepeatableSeed(seed);
    return draw();
}

}  // namespace

// Each source builds its objects inside its lambda, because constructing them may already draw: a
// generator made outside would be shuffled before the seed is set. A new source of randomness
// needs a case of its own here.
TEST(RepeatableRun, EverySourceDrawsTheSameFromTheSameSeed) {
    struct Case {
        const char* source;
        std::function<Draws()> draw;
    } cases[] = {
        {"a shuffled cycle of sounds",
         [] {
             PermutationGenerator<std::string> cycle(names(12), true, true);
             cycle.setPermutateOnRestart(true);
             Draws out;
             // Three times the twelve names, so the cycle restarts at least twice wherever it
             // began, and the reshuffles are compared as well as the first shuffle.
             for (int i = 0; i < 36; ++i) out.push_back(cycle.nextObject());
             return out;
         }},
        {"a shuffled copy",
         [] { return PermutationGenerator<std::string>::permutateArray(names(12)); }},
        {"the house banner's images",
         [] {
             json list = json::array();
             for (const auto& n : names(12)) list.push_back(n);
             KxPermutationGenerator images(list, true, false);
             images.setPermutateOnRestart(true);
             Draws out;
             for (int i = 0; i < 36; ++i) out.push_back(images.nextObject().get<std::string>());
             return out;
         }},
        {"the character's random frames and delays",
         [] {
             Draws out;
             for (int i = 0; i < 8; ++i) out.push_back(std::to_string(random32()));
             return out;
         }},
        {"the parental gate's words",
         [] {
             Draws out;
             // One gate gives few digits, which two seeds could share by chance; eight gates make
             // the comparison with another seed mean something.
             for (int i = 0; i < 8; ++i) {
                 auto gate = std::make_shared<KxParentalGateView>(ui::Rect(0, 0, 320, 480));
                 gate->viewSetUp();
                 for (int d : gate->generatedDigits()) out.push_back(std::to_string(d));
             }
             return out;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const Draws first = runFrom(42, c.draw);
        EXPECT_EQ(runFrom(42, c.draw), first) << "the same seed, the same draws";
        // Without this a source that ignored the seed and gave constant draws would pass. The
        // seeds are fixed, so the outcome does not vary from one execution to the next.
        EXPECT_NE(runFrom(43, c.draw), first) << "another seed, other draws";
    }
}
