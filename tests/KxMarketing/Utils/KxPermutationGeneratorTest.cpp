/*
 * Checks a generator that hands out the entries of a JSON list one at a time, round after round.
 * lastIndex is the position of the value that nextObject returns next; nextObject then moves it on
 * and wraps it to 0 after the last entry. The tests cover a reshuffle at each restart, a fixed
 * order that repeats, a random start position, and empty or non-list input.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "KxMarketing/Utils/KxPermutationGenerator.h"

using nlohmann::json;

TEST(KxPermutationGenerator, EveryRoundHandsOutEachValueOnceAndNeverRepeatsAcrossRounds) {
    for (int trial = 0; trial < 50; ++trial) {
        KxPermutationGenerator gen(json::array({"a", "b", "c"}));
        gen.setPermutateOnRestart(true);
        json previous;
        for (int round = 0; round < 20; ++round) {
            std::set<std::string> seen;
            for (int i = 0; i < 3; ++i) {
                json value = gen.nextObject();
                // Only the first draw of a round can repeat the last value of the round before.
                // Repeats inside a round show up in the set, since three draws must fill three
                // entries.
                if (i == 0 && !previous.is_null()) {
                    EXPECT_NE(value, previous) << "round " << round;
                }
                seen.insert(value.get<std::string>());
                previous = value;
            }
            EXPECT_EQ(seen, (std::set<std::string>{"a", "b", "c"}));
        }
    }
}

TEST(KxPermutationGenerator, WithoutRestartShufflesTheRoundsRepeatInTheSameOrder) {
    KxPermutationGenerator gen(json::array({1, 2, 3, 4}));
    EXPECT_EQ(gen.lastIndex(), 0);
    json order = gen.array();
    EXPECT_EQ(std::set<int>(order.begin(), order.end()), (std::set<int>{1, 2, 3, 4}));
    // Eight draws from four entries make two full rounds, so draw 5 must equal order[1] again.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(gen.nextObject(), order[i % 4]);
    EXPECT_EQ(gen.currentObject(), order[0]);
    EXPECT_EQ(gen.array(), order);
}

TEST(KxPermutationGenerator, DefaultsAndAccessors) {
    KxPermutationGenerator zero;
    EXPECT_EQ(zero.count(), 1);
    EXPECT_EQ(zero.nextObject(), 0);
    EXPECT_EQ(zero.nextObject(), 0);

    KxPermutationGenerator plain(json::array({"x", "y", "z"}), false, false);
    EXPECT_EQ(plain.array(), json::array({"x", "y", "z"}));
    EXPECT_TRUE(plain.containsObject("y"));
    EXPECT_FALSE(plain.containsObject("w"));
    plain.setLastIndex(2);
    EXPECT_EQ(plain.currentObject(), "z");
    EXPECT_EQ(plain.nextObject(), "z");
    EXPECT_EQ(plain.lastIndex(), 0);
    // Position -1 selects the last entry, index 2 of 3.
    plain.setLastIndex(-1);
    EXPECT_EQ(plain.currentObject(), "z");

    for (int i = 0; i < 20; ++i) {
        KxPermutationGenerator random(json::array({1, 2, 3}), false, true);
        // The start is random, so only its range can be checked.
        EXPECT_GE(random.lastIndex(), 0);
        EXPECT_LT(random.lastIndex(), 3);
    }
}

TEST(KxPermutationGenerator, EmptyListsNeverDivideByZero) {
    for (bool repermutate : {false, true}) {
        for (bool randomStart : {false, true}) {
            KxPermutationGenerator gen(json::array(), repermutate, randomStart);
            gen.setPermutateOnRestart(true);
            EXPECT_EQ(gen.count(), 0);
            EXPECT_EQ(gen.lastIndex(), 0);
            EXPECT_TRUE(gen.nextObject().is_null());
            EXPECT_TRUE(gen.currentObject().is_null());
            gen.setLastIndex(5);
            EXPECT_EQ(gen.lastIndex(), 0);
            gen.repermutate();
        }
    }
    // A JSON object is not a list and counts as empty.
    KxPermutationGenerator notAList(json{{"a", 1}});
    EXPECT_EQ(notAList.count(), 0);
}
