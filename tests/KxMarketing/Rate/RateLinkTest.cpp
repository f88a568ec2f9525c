// The review link is named by the grid: it leaves the app only by the one
// rule for such links, http, https and mailto, and here
// also the store's scheme, which the built-in review link uses.
#include <gtest/gtest.h>

#include "RateFixture.h"
#include "support/OutsideLinks.h"

using zbtest::RateTest;
using Strings = std::vector<std::string>;

TEST_F(RateTest, TheReviewLinkOpensOnlyAsAWebMailOrStoreLink) {
    auto& rate = KxRateThisApp::sharedRateApp();
    rate.setApplicationIdString("123456");
    zbtest::OutsideLinkLog log;
    for (const auto& c : zbtest::outsideLinkCases("rate")) {
        SCOPED_TRACE(c.kind + ": " + c.url);
        const bool opens = c.opens || c.kind == "the store's scheme";
        grid->setRateAppUrl(c.url);
        opened->clear();
        log.clear();
        rate.finishRatingApp(true);
        EXPECT_EQ(*opened, opens ? Strings{c.url} : Strings{});
        EXPECT_EQ(log.dropped().size(), opens ? 0u : 1u) << "a dropped link is logged";
        EXPECT_FALSE(log.leaksToken()) << "without its query";
    }
    // The built-in link is of the store's scheme.
    grid->setRateAppUrl(std::string());
    opened->clear();
    rate.openRateAppUrl();
    ASSERT_EQ(opened->size(), 1u);
    EXPECT_EQ(opened->front().rfind("itms-apps://", 0), 0u);
}
