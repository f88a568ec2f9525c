/*
 * Checks how character numbers map to toy names and keys, and that usage reporting gives a
 * parameter just for toys marked as seen.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "Classes/voice/KxToysLog.h"
#include "platform/foundation/UserDefaults.h"
#include "support/ScopedAppContext.h"

namespace {

struct FakeGrid {
    std::vector<std::pair<std::string, std::string>> params;  // key, value
    // Takes the value first but stores the key first, so first in params is the key.
    void addOptionalUrlParameter(const std::string& value, const std::string& key) { params.emplace_back(key, value); }
};

TEST(KxToysLog, NamesAndKeys) {
    EXPECT_EQ(KxToysLog::getToyNameForCharacter(0), "Zibbo");
    EXPECT_EQ(KxToysLog::getToyNameForCharacter(1), "Velvette");
    EXPECT_EQ(KxToysLog::getToyNameForCharacter(2), "Sprocket");
    EXPECT_EQ(KxToysLog::getToyKeyForCharacter(2), "character_Sprocket");
    EXPECT_FALSE(KxToysLog::getToyNameForCharacter(3));
    EXPECT_FALSE(KxToysLog::getToyKeyForCharacter(-1));
}

TEST(KxToysLog, ReportsOnlyToysSeen) {
    FakeGrid none;
    // Must run before any seenToy call, while there is nothing to report.
    KxToysLog::addToysUsageParams(none);
    EXPECT_TRUE(none.params.empty());

    KxToysLog::seenToy(0);
    KxToysLog::seenToy(7);  // no such toy
    FakeGrid grid;
    KxToysLog::addToysUsageParams(grid);
    ASSERT_EQ(grid.params.size(), 1u);
    EXPECT_EQ(grid.params[0].first, "toyZibbo");
    EXPECT_EQ(grid.params[0].second, "1700000000");

    // Saved: a new process reads it back.
    zbtest::ScopedAppContext nextLaunch;
    // Floats of this size are 128 apart, and 1700000000 is a multiple of 128, so it is stored
    // exactly.
    EXPECT_FLOAT_EQ(foundation::UserDefaults::standard().floatForKey("character_Zibbo"), 1700000000.0f);
}

}  // namespace
