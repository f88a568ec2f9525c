/*
 * Checks a generator that hands out a list's objects in a cycle, one for each nextObject call, and
 * starts at the front again after the last. Constructor flags choose whether the list is shuffled
 * first and whether the start is random; permutateOnRestart shuffles again for each new round. As
 * the orders are random, the tests check rules that hold for any draw, above all where one round
 * meets the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "KxMarketing/Utils/PermutationGenerator.h"
#include "Classes/character/RepeatedAnimation.h"

namespace {

using Strings = std::vector<std::string>;

// Takes count() objects, which brings the generator back to the index it had. The result is one
// whole shuffle only if that index was 0; from a later one it would span two rounds.
Strings round(PermutationGenerator<std::string>& g) {
    Strings out;
    for (int i = 0; i < g.count(); ++i) out.push_back(g.nextObject());
    return out;
}

// Works on its own copy because it sorts. Sorting makes a lost or doubled object show up whatever
// the order was.
bool isPermutationOfABC(Strings s) {
    std::sort(s.begin(), s.end());
    return s == Strings{"A", "B", "C"};
}

}  // namespace

TEST(PermutationGenerator, ShuffledOnceThenTheSameOrderForEver) {
    // A plain shuffle would begin with C one time in three, so twenty trials would miss it with a
    // chance of about 0.0003.
    for (int trial = 0; trial < 20; ++trial) {
        PermutationGenerator<std::string> g(Strings{"A", "B", "C"});
        EXPECT_EQ(g.lastIndex(), 0);
        EXPECT_FALSE(g.permutateOnRestart());
        // Looking at the current object must not move on: the round read next still begins with
        // array()[0].
        EXPECT_EQ(g.currentObject(), g.array()[0]);
        const Strings first = round(g);
        EXPECT_TRUE(isPermutationOfABC(first));
        EXPECT_EQ(first, g.array());
        // The shuffle never begins with the list's last object.
        EXPECT_NE(first.front(), "C");
        for (int r = 0; r < 3; ++r) EXPECT_EQ(round(g), first);
    }
}

TEST(PermutationGenerator, ReshuffledRoundsNeverRepeatAcrossTheirTurn) {
    PermutationGenerator<std::string> g(Strings{"A", "B", "C"});
    g.setPermutateOnRestart(true);
    Strings previous = round(g);
    std::set<Strings> orders{previous};
    for (int r = 0; r < 200; ++r) {
        const Strings next = round(g);
        EXPECT_TRUE(isPermutationOfABC(next));
        // No object may come twice in a row across the seam: after A, C, B the next round may
        // begin with A or C, but not with B.
        EXPECT_NE(next.front(), previous.back()) << "round " << r;
        orders.insert(next);
        previous = next;
    }
    // Needed because one fixed order, such as A, B, C again and again, would pass the checks in
    // the loop too.
    EXPECT_GT(orders.size(), 1u);  // the rounds really are reshuffled
}

TEST(PermutationGenerator, DefaultsAndHelpers) {
    PermutationGenerator<int> zero;
    EXPECT_EQ(zero.count(), 1);
    EXPECT_EQ(zero.nextObject(), 0);
    EXPECT_EQ(zero.nextObject(), 0);

    PermutationGenerator<std::string> plain(Strings{"A", "B", "C"}, false, false);
    EXPECT_EQ(plain.array(), (Strings{"A", "B", "C"}));
    EXPECT_TRUE(plain.containsObject("B"));
    EXPECT_FALSE(plain.containsObject("D"));
    // An index past the end is held at the last one, here 2, so C comes next and the cycle then
    // wraps to A.
    plain.setLastIndex(5);
    EXPECT_EQ(plain.lastIndex(), 2);
    EXPECT_EQ(plain.nextObject(), "C");
    EXPECT_EQ(plain.nextObject(), "A");

    PermutationGenerator<std::string> randomStart(Strings{"A", "B", "C"}, false, true);
    EXPECT_GE(randomStart.lastIndex(), 0);
    EXPECT_LT(randomStart.lastIndex(), 3);

    const Strings source{"A", "B", "C", "D"};
    for (int i = 0; i < 50; ++i) {
        Strings copy = PermutationGenerator<std::string>::permutateArray(source);
        EXPECT_NE(copy.front(), "D");
        std::sort(copy.begin(), copy.end());
        EXPECT_EQ(copy, source);
    }
    // With one object the rule against beginning with the last cannot hold, so the list comes back
    // as it is.
    EXPECT_EQ(PermutationGenerator<std::string>::permutateArray({"A"}), Strings{"A"});
    EXPECT_TRUE(PermutationGenerator<std::string>::permutateArray({}).empty());

    // An empty list yields a default-made object instead of reading outside the array.
    PermutationGenerator<std::string> empty(Strings{});
    EXPECT_EQ(empty.nextObject(), "");
}

TEST(PermutationGenerator, TellsItsAnimationsWhichOneIsAboutToPlay) {
    auto a = std::make_shared<RepeatedAnimation>("a", nullptr);
    auto b = std::make_shared<RepeatedAnimation>("b", nullptr);
    a->setCurrentFrame(5);
    b->setCurrentFrame(7);
    PermutationGenerator<std::shared_ptr<SoundAnimation>> list({a, b}, false, false);
    list.checkIfBetweenOtherAnimation(std::shared_ptr<SoundAnimation>(b));
    EXPECT_EQ(a->currentFrame(), 0);  // another animation played: it starts again
    EXPECT_EQ(b->currentFrame(), 7);
}
