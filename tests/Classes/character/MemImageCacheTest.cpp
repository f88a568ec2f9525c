#include <gtest/gtest.h>

#include "Classes/character/MemImageCache.h"

namespace {

// An image of `points` x `points` points at `scale`: it counts 4 x points^2 bytes.
ui::ImagePtr image(int points, double scale = 1.0) {
    const int px = static_cast<int>(points * scale);
    return ui::Image::blank(px, px, scale);
}

std::list<std::string> keys(const MemImageCache& c) { return c.keys(); }

}  // namespace

TEST(MemImageCache, SizeRuleCountsPoints) {
    EXPECT_EQ(MemImageCache::getImageMemBytes(image(10)), 400);
    EXPECT_EQ(MemImageCache::getImageMemBytes(image(10, 2.0)), 400);  // a quarter of its 400 pixels x 4
    EXPECT_EQ(MemImageCache::getImageMemBytes(ui::Image::blank(3, 5, 2.0)), 15);  // 1.5 x 2.5 x 4
    EXPECT_EQ(MemImageCache::getImageMemBytes(nullptr), 0);
}

TEST(MemImageCache, NewImageIsCountedTwiceWhenMakingRoom) {
    // A and B held under a limit that allows both; at 1000 bytes adding C
    // (400) needs the total with C plus 400 again to fit: A and B both go.
    MemImageCache cache(1200);
    cache.addImage(image(10), "A");
    cache.addImage(image(10), "B");
    ASSERT_EQ(keys(cache), (std::list<std::string>{"B", "A"}));
    cache.setMaxBytesLimit(1000);
    cache.addImage(image(10), "C");
    EXPECT_EQ(keys(cache), (std::list<std::string>{"C"}));
    EXPECT_EQ(cache.currentBytes(), 400);
    EXPECT_EQ(cache.getImage("A"), nullptr);
    EXPECT_EQ(cache.getImage("B"), nullptr);

    // At 1000 bytes from the start, B already pushes A out.
    MemImageCache small(1000);
    small.addImage(image(10), "A");
    small.addImage(image(10), "B");
    EXPECT_EQ(keys(small), (std::list<std::string>{"B"}));
}

TEST(MemImageCache, PresentKeyIsNotReplaced) {
    MemImageCache cache(10000);
    auto first = image(10);
    cache.addImage(first, "A");
    cache.addImage(image(20), "A");
    EXPECT_EQ(cache.getImage("A"), first);
    EXPECT_EQ(cache.currentBytes(), 400);
    EXPECT_EQ(cache.count(), 1u);
}

TEST(MemImageCache, LookupsProtectEntriesOnlyInLRUMode) {
    for (bool lru : {false, true}) {
        SCOPED_TRACE(lru ? "LRU" : "FIFO");
        MemImageCache cache(1900);
        cache.setUseLRU(lru);
        cache.addImage(image(10), "A");
        cache.addImage(image(10), "B");
        cache.addImage(image(10), "C");
        ASSERT_NE(cache.getImage("A"), nullptr);
        cache.addImage(image(10), "D");  // 1600 + 400 > 1900: one entry goes
        EXPECT_EQ(cache.getImage("A") != nullptr, lru);
        EXPECT_EQ(cache.getImage("B") != nullptr, !lru);
        EXPECT_EQ(cache.count(), 3u);
    }
}

TEST(MemImageCache, OversizedImageEmptiesTheCacheAndIsStoredAnyway) {
    MemImageCache cache(1000);
    cache.addImage(image(5), "A");
    cache.addImage(image(5), "B");
    cache.addImage(image(20), "huge");  // 1600 bytes
    EXPECT_EQ(keys(cache), (std::list<std::string>{"huge"}));
    EXPECT_EQ(cache.currentBytes(), 1600);
}

TEST(MemImageCache, MemoryBarrierAndClearing) {
    MemImageCache cache(10000);
    cache.addImage(image(10), "A");
    cache.addImage(image(10), "B");
    cache.addImage(image(10), "C");
    cache.removeLastObjectAndSetMemoryBarrier();
    EXPECT_EQ(keys(cache), (std::list<std::string>{"C", "B"}));
    EXPECT_EQ(cache.maxBytesLimit(), 800);
    cache.addImage(image(10), "D");  // the barrier holds: room for D twice means both others go
    EXPECT_EQ(keys(cache), (std::list<std::string>{"D"}));

    cache.clearAll();
    EXPECT_EQ(cache.count(), 0u);
    EXPECT_EQ(cache.currentBytes(), 0);
    cache.setMaxBytesLimit(10000);
    cache.addImage(image(10), "E");
    cache.addImage(image(10), "F");
    EXPECT_EQ(cache.count(), 2u);

    // A missing image is not stored.
    cache.addImage(nullptr, "none");
    EXPECT_EQ(cache.count(), 2u);
}
