/*
 * Checks a ring buffer of fixed capacity that passes items from one pushing thread to one popping
 * thread. Items travel in three ways: copied in chunks with push and pop, handed out as runs of
 * the storage by consume, or filled and read in place with slotToFill, publish, front and release.
 * The return values carry the contract, since a full or empty fifo answers with a smaller count or
 * a null pointer. All but the last test use a single thread, which makes sizes and places exact;
 * the last one runs both ends at once.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <thread>
#include <vector>

#include "platform/foundation/SpscFifo.h"

namespace {

using foundation::SpscFifo;

// Offers room for the whole capacity and then shrinks to the count that pop reports, so an empty
// fifo gives an empty vector.
std::vector<int> popAll(SpscFifo<int>& fifo) {
    std::vector<int> out(fifo.capacity());
    out.resize(fifo.pop(out.data(), out.size()));
    return out;
}

TEST(SpscFifoTest, ItemsComeOutInOrderAcrossTheWrapAround) {
    // An odd capacity: the runs split at every place of the storage.
    SpscFifo<int> fifo(5);
    int next = 0;
    int expected = 0;
    for (int round = 0; round < 12; ++round) {
        // Sizes cycle through 1 to 5 and each round empties the fifo, so the starting place moves
        // on by the size. Round 2 starts after 1 + 2 items, and its three items take places 3, 4
        // and 0.
        const std::size_t n = 1 + static_cast<std::size_t>(round % 5);
        std::vector<int> in(n);
        std::iota(in.begin(), in.end(), next);
        ASSERT_EQ(fifo.push(in.data(), n), n) << round;
        next += static_cast<int>(n);
        EXPECT_EQ(fifo.size(), n);
        EXPECT_EQ(fifo.freeSpace(), 5 - n);
        for (int v : popAll(fifo))
            ASSERT_EQ(v, expected++) << round;
        EXPECT_TRUE(fifo.empty());
    }
    // Both end at 33: two cycles of 15, then 1 and 2. Items that never came out would leave
    // `expected` behind.
    EXPECT_EQ(expected, next);
}

TEST(SpscFifoTest, AFullFifoTakesWhatFitsAndLeavesTheRest) {
    SpscFifo<int> fifo(4);
    const int in[] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(fifo.push(in, 3), 3u);
    // The count returned is how far the caller may advance: of 4, 5, 6 only 4 went in, so the next
    // push starts again at 5.
    EXPECT_EQ(fifo.push(in + 3, 3), 1u) << "one place left";
    EXPECT_EQ(fifo.push(in + 4, 2), 0u) << "full";
    EXPECT_EQ(fifo.slotToFill(), nullptr);
    EXPECT_EQ(fifo.freeSpace(), 0u);
    EXPECT_EQ(popAll(fifo), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(fifo.push(in + 4, 2), 2u) << "room again once taken";
    EXPECT_EQ(popAll(fifo), (std::vector<int>{5, 6}));

    SpscFifo<int> none(0);
    EXPECT_EQ(none.capacity(), 1u) << "a fifo holds at least one item";
}

TEST(SpscFifoTest, ConsumeHandsAtMostTwoRunsAndFreesWhatItWasHanded) {
    SpscFifo<int> fifo(6);
    const int first[] = {0, 1, 2, 3};
    ASSERT_EQ(fifo.push(first, 4), 4u);
    int two[2];
    ASSERT_EQ(fifo.pop(two, 2), 2u);
    const int more[] = {4, 5, 6, 7};
    ASSERT_EQ(fifo.push(more, 4), 4u);  // fills places 4, 5, 0, 1
    struct Run {
        std::vector<int> items;
        std::size_t done;
    };
    std::vector<Run> runs;
    // `done` is the number of items handed over in earlier runs of the same call. Item 2 lies at
    // place 2, so the first run reaches the end of the storage with 2 to 5, and the second starts
    // at place 0 with item 6 and a `done` of 4.
    const std::size_t taken = fifo.consume(5, [&](const int* run, std::size_t length, std::size_t done) {
        runs.push_back({std::vector<int>(run, run + length), done});
    });
    EXPECT_EQ(taken, 5u);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].items, (std::vector<int>{2, 3, 4, 5}));
    EXPECT_EQ(runs[0].done, 0u);
    EXPECT_EQ(runs[1].items, (std::vector<int>{6}));
    EXPECT_EQ(runs[1].done, 4u);
    EXPECT_EQ(fifo.size(), 1u);
    // Asking for 9 takes the one item left. The callback ignores it, yet it is gone: being handed
    // over is what frees a place.
    EXPECT_EQ(fifo.consume(9, [](const int*, std::size_t, std::size_t) {}), 1u) << "dropped";
    EXPECT_TRUE(fifo.empty());
}

TEST(SpscFifoTest, SlotsAreFilledAndTakenInPlace) {
    SpscFifo<std::vector<int>> fifo(2);
    for (auto* slot = fifo.slotToFill(); slot; slot = fifo.slotToFill()) {
        // Filling a slot does not count it yet. The size is still 0 for the first slot and 1 for
        // the second, so they hold 0s and 1s; publish is what makes each visible.
        slot->assign(3, static_cast<int>(fifo.size()));
        EXPECT_TRUE(fifo.empty() || fifo.size() == 1u);
        fifo.publish();
    }
    EXPECT_EQ(fifo.size(), 2u);
    std::vector<int> seen;
    // The item is read before release, which gives its slot back for filling.
    while (auto* item = fifo.front()) {
        seen.push_back(item->front());
        fifo.release();
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1}));
    EXPECT_EQ(fifo.front(), nullptr);
}

// One thread pushes a counting sequence in chunks of changing sizes while
// another pops in chunks of other sizes: every item arrives once, in order.
// ThreadSanitizer runs it too (scripts/test).
TEST(SpscFifoTest, TwoThreadsPassACountingSequenceWhole) {
    constexpr std::uint32_t kItems = 200000;
    SpscFifo<std::uint32_t> fifo(97);
    std::thread producer([&] {
        std::vector<std::uint32_t> chunk(41);
        std::uint32_t next = 0;
        for (std::size_t round = 0; next < kItems; ++round) {
            // The chunk size changes every round, and the last chunk is cut so that the sequence
            // ends at kItems.
            const std::size_t n = std::min<std::size_t>(1 + round % chunk.size(), kItems - next);
            for (std::size_t i = 0; i < n; ++i)
                chunk[i] = next + static_cast<std::uint32_t>(i);
            const std::size_t pushed = fifo.push(chunk.data(), n);
            // Only what went in is counted. If 10 of 41 fit, the next round builds its chunk from
            // the 11th item again, so nothing is lost or sent twice.
            next += static_cast<std::uint32_t>(pushed);
            if (pushed == 0)
                std::this_thread::yield();
        }
    });
    std::vector<std::uint32_t> chunk(53);
    std::uint32_t expected = 0;
    bool inOrder = true;
    for (std::size_t round = 0; expected < kItems; ++round) {
        // Up to 53 items against the producer's 41, through 97 places: the chunks on the two sides
        // keep meeting at different points of the storage.
        const std::size_t n = fifo.pop(chunk.data(), 1 + round % chunk.size());
        for (std::size_t i = 0; i < n; ++i)
            inOrder = inOrder && chunk[i] == expected++;
        if (n == 0)
            std::this_thread::yield();
    }
    producer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(expected, kItems);
    EXPECT_TRUE(fifo.empty());
}

}  // namespace
