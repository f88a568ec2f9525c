/*
 * Checks the chain that brings the gallery to the device: the container zip first, then the video
 * list, then the stored version, badge and times. Most cases start from a finished first check and
 * change one thing, such as the clock, the grid's address or the server's answer, before they ask
 * for another check. Results are read from three places: the requests the server saw, the cached
 * files and the user defaults. Failures are made at each stage, and the gallery already in use has
 * to survive those of a new container. The order of waiting matters, because the work goes on only
 * while the run loop is served.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <set>

#include "GalleryFixture.h"
#include "KxMarketing/Utils/KxFileLib.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Files.h"

namespace fs = std::filesystem;
using namespace zbtest;
using foundation::RunLoop;

namespace {

class GalleryHelperTest : public GalleryTest {
protected:
    // A first check that fetches the container "v7.zip" and the content.
    void firstCheck() {
        // The version comes from the file name, so "v7.zip" is later found in the defaults as
        // "v7".
        grid->setVideoGalleryHtmlUrl(serveContainer("v7.zip", page("v7")));
        grid->setVideoGalleryBadge(std::string("NEW"));
        grid->setVideoGalleryBadgeTimestamp(std::string("1000"));
        helper().downloadNewContentAndGalleryIfNeeded([this] { ++done; });
        // A failed ASSERT leaves only this function, not the test that called it; the test goes on
        // with its own expectations.
        ASSERT_TRUE(runUntil([&] { return done == 1; }));
    }
    // Counts how often the block ran, so that a second call shows as well as a missing one.
    int done = 0;
};

TEST_F(GalleryHelperTest, ContainerThenContentMakesTheGalleryReady) {
    EXPECT_FALSE(helper().isGalleryReady());
    firstCheck();
    EXPECT_EQ(paths(), (std::vector<std::string>{"/gallery/v7.zip", KxMediaGalleryHelper::kContentPath}));
    EXPECT_TRUE(helper().isGalleryReady());
    EXPECT_EQ(cached(KxMediaGalleryHelper::getCachedIndexPath()), "<html>list v7</html>");
    EXPECT_TRUE(fs::exists(KxMediaGalleryHelper::getCachedPlayPath()));
    EXPECT_EQ(cached(contentPath()), contentBody);
    EXPECT_EQ(defaults().stringForKey(KxMediaGalleryHelper::kContainerVersionKey), "v7");
    EXPECT_EQ(defaults().stringForKey(KxMediaGalleryHelper::kBadgeKey), "NEW");
    EXPECT_EQ(defaults().stringForKey(KxMediaGalleryHelper::kBadgeTimestampKey), "1000");
    // Exact equality holds because the stored time is taken from the same clock, which must not
    // move on between the end of the chain and this line.
    EXPECT_DOUBLE_EQ(defaults().doubleForKey(KxMediaGalleryHelper::kContentTimestampKey), foundation::Clock::now());
    // The zip is gone, under whatever name; nothing is left beside the folder.
    EXPECT_FALSE(fs::exists(fs::path(KxMediaGalleryHelper::getCachedIndexDir()) / KxMediaGalleryHelper::kZipFile));
    EXPECT_FALSE(fs::exists(KxMediaGalleryHelper::getCachedIndexDir() + ".new"));
}

TEST_F(GalleryHelperTest, TheContentQueryIsExactlyTheGalleryTable) {
    // The value comes first and the name second: this adds cm=1 to the query.
    grid->addOptionalUrlParameter("1", "cm");
    firstCheck();
    auto reqs = requests();
    ASSERT_EQ(reqs.size(), 2u);
    const auto& q = reqs[1].query;
    std::set<std::string> keys;
    for (const auto& [k, v] : q) keys.insert(k);
    // The whole set is compared, so an added parameter fails the test just as a lost one does.
    EXPECT_EQ(keys, (std::set<std::string>{"appId", "appVersion", "cm", "h", "jb", "kxmsg", "lc", "lv", "model", "os",
                                           "platform", "tzo", "uid", "w", "wifi"}))
        << "no v, no ssc, and no vgTs on the forced fetch after a new container";
    EXPECT_EQ(q.at("lv"), "2.24.5");
    EXPECT_EQ(q.at("platform"), "iphone");
    EXPECT_EQ(q.at("h"), "480");
    EXPECT_EQ(q.at("w"), "320");
    EXPECT_EQ(q.at("cm"), "1");
    EXPECT_EQ(q.at("jb"), "0");
    EXPECT_EQ(q.at("appVersion"), grid->genericUrlParameters()["v"].get<std::string>());
}

TEST_F(GalleryHelperTest, ASecondCheckWithinAMinuteOnlyRunsItsBlock) {
    firstCheck();
    const size_t before = count();
    // One second short of the minute, so the first check still counts as recent.
    RunLoop::main().runFor(59);
    int second = 0;
    helper().downloadNewContentAndGalleryIfNeeded([&] { ++second; });
    // The loop has not been served since the call, so the block must have run inside it.
    EXPECT_EQ(second, 1) << "at once";
    EXPECT_EQ(count(), before);
    EXPECT_EQ(helper().checksRun(), 1);
}

TEST_F(GalleryHelperTest, AfterACheckThatFoundAllCurrentTheNextOneChecksAgain) {
    // The age limit is far above the check interval, so the list is still current when the second
    // check runs.
    grid->setVideoGalleryMaxAge(3600 * 1000);
    firstCheck();
    RunLoop::main().runFor(KxMediaGalleryHelper::kCheckInterval + 1);
    int second = 0;
    helper().downloadNewContentAndGalleryIfNeeded([&] { ++second; });
    EXPECT_EQ(second, 1);
    // A zero here is what lets the third call through: no time has passed since the second check,
    // yet it is not held back.
    EXPECT_EQ(helper().lastCheckTs(), 0) << "everything was current";
    int third = 0;
    helper().downloadNewContentAndGalleryIfNeeded([&] { ++third; });
    EXPECT_EQ(third, 1);
    EXPECT_EQ(helper().checksRun(), 3) << "not throttled after a check that found all current";
    EXPECT_EQ(count(), 2u) << "no request: the container and content were current";
}

TEST_F(GalleryHelperTest, MaxAgeZeroSendsTheListTimeAndA204KeepsListAndBadge) {
    firstCheck();
    const auto stamp = KxFileLib::getFileModificationDate(contentPath());
    ASSERT_TRUE(stamp);
    // The grid now names another badge, but a 204 says that the list is unchanged, so the stored
    // "NEW" has to stay.
    grid->setVideoGalleryBadge(std::string("OTHER"));
    const std::string listBefore = contentBody;
    setContent(204, "");
    RunLoop::main().runFor(KxMediaGalleryHelper::kCheckInterval + 1);
    int second = 0;
    helper().downloadNewContentAndGalleryIfNeeded([&] { ++second; });
    ASSERT_TRUE(runUntil([&] { return second == 1; }));
    auto reqs = requests();
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(reqs[2].path, KxMediaGalleryHelper::kContentPath) << "the container was current";
    // The list file's modification time goes out in whole milliseconds: a date of 1000.5 s is sent
    // as "1000500".
    EXPECT_EQ(reqs[2].query.at("vgTs"), std::to_string(static_cast<long long>(*stamp * 1000)));
    EXPECT_EQ(cached(contentPath()), listBefore);
    EXPECT_EQ(defaults().stringForKey(KxMediaGalleryHelper::kBadgeKey), "NEW");
    // The list file is untouched, but the time of the last answer moves on.
    EXPECT_DOUBLE_EQ(defaults().doubleForKey(KxMediaGalleryHelper::kContentTimestampKey), foundation::Clock::now());
    EXPECT_TRUE(helper().isGalleryReady());
}

TEST_F(GalleryHelperTest, ContentThatIsNotJsonIsRetriedThreeTimesFiveSecondsApartThenLeftAlone) {
    setContent(200, "<html>oops</html>");
    grid->setVideoGalleryHtmlUrl(serveContainer("v7.zip", page("v7")));
    helper().downloadNewContentAndGalleryIfNeeded([&] { ++done; });
    ASSERT_TRUE(waitForRequests(2));
    for (size_t retry = 1; retry <= 3; ++retry) {
        RunLoop::main().runFor(4.99);
        // Before the first retry the count is 2 (container and content), before the second it is
        // 3, so it is 1 + retry each time.
        EXPECT_EQ(count(), 1 + retry) << "the retry waits 5 s";
        // Steps of a millisecond up to the retry, so that the answer is taken
        // at the retry's own time whether it comes back within the step or
        // after it: the next 5 s are counted from there.
        for (int step = 0; step < 20 && helper().contentRetryCount() < static_cast<int>(retry); ++step)
            RunLoop::main().runFor(0.001);
        ASSERT_EQ(helper().contentRetryCount(), static_cast<int>(retry));
        ASSERT_TRUE(waitForRequests(2 + retry));
    }
    // Far longer than the 5 s between retries, so a fourth one would have shown up by now.
    RunLoop::main().runFor(30);
    EXPECT_EQ(count(), 5u) << "container, content and three retries";
    // The counter ends at 4 although only three retries were sent, so it must not be read as the
    // number of retries.
    EXPECT_EQ(helper().contentRetryCount(), 4);
    EXPECT_FALSE(fs::exists(contentPath()));
    EXPECT_FALSE(helper().isGalleryReady());
    EXPECT_EQ(done, 0) << "a failed chain runs no block";
}

TEST_F(GalleryHelperTest, EveryCallerOfARunningCheckIsToldOnce) {
    grid->setVideoGalleryHtmlUrl(serveContainer("v7.zip", page("v7")));
    // Keeps the chain open after its container, so the second caller arrives while the check is
    // still running.
    holdContent = true;
    int first = 0, second = 0;
    helper().downloadNewContentAndGalleryIfNeeded([&] { ++first; });
    ASSERT_TRUE(runUntil([&] { return server.gate.waiting() == 1; }));
    // A minute later on the wall clock, while the content is still on its way.
    foundation::Clock::advance(KxMediaGalleryHelper::kCheckInterval + 1);
    // The interval has passed, so the throttle alone would allow a new check; the caller has to
    // join the running one instead.
    helper().downloadNewContentAndGalleryIfNeeded([&] { ++second; });
    server.gate.open("content");
    ASSERT_TRUE(runUntil([&] { return first + second == 2 && KxAsyncHttpRequest::inFlightCount() == 0; }));
    // More time on the loop, so that a block called twice would be caught.
    RunLoop::main().runFor(1);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

// A container that must be refused. Each name gives a version other than the stored "v7", so the
// helper sees a new container and fetches it.
struct BadContainer {
    const char* label;
    std::string name;
    std::optional<std::vector<fixtures::Entry>> entries;  // none: bytes that are no zip
};

TEST_F(GalleryHelperTest, ABadNewContainerLeavesTheGalleryInUseWhole) {
    firstCheck();
    const std::string listBefore = *cached(contentPath());
    // Each case has one fault. The second has a proper index.html, so only the entry that climbs
    // out can be the reason to refuse it.
    const std::vector<BadContainer> cases = {
        {"not a zip", "v8.zip", std::nullopt},
        {"climbs out", "v9.zip", std::vector<fixtures::Entry>{{"index.html", "<html>evil</html>"}, {"../../escaped.txt", "x"}}},
        {"no page", "v10.zip", std::vector<fixtures::Entry>{{"readme.txt", "x"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh process for each case, so that nothing the helper remembers of the last failure
        // reaches the next one; the files and defaults of the first check are still there.
        newProcess();
        grid->setVideoGalleryHtmlUrl(c.entries ? serveContainer(c.name, *c.entries)
                                               : serveRawContainer(c.name, "this is no zip"));
        RunLoop::main().runFor(KxMediaGalleryHelper::kCheckInterval + 1);
        const size_t before = count();
        helper().downloadNewContentAndGalleryIfNeeded([] {});
        ASSERT_TRUE(waitForRequests(before + 1));
        ASSERT_TRUE(runUntil([] { return !fs::exists(KxMediaGalleryHelper::getCachedIndexDir() + ".new"); }));
        EXPECT_EQ(cached(KxMediaGalleryHelper::getCachedIndexPath()), "<html>list v7</html>");
        EXPECT_EQ(cached(contentPath()), listBefore);
        EXPECT_EQ(defaults().stringForKey(KxMediaGalleryHelper::kContainerVersionKey), "v7");
        // Unpacked in the ".new" folder beside the gallery's, "../../escaped.txt" would land two
        // levels up, which is where this looks.
        EXPECT_FALSE(fs::exists(fs::path(KxMediaGalleryHelper::getCachedIndexDir()).parent_path().parent_path() /
                                "escaped.txt"));
    }
}

TEST_F(GalleryHelperTest, ANewContainerReplacesTheOldOneWholeAndWaitsForItsContent) {
    firstCheck();
    // This container has no play.html, so one found afterwards would come from a merge of the two
    // folders.
    grid->setVideoGalleryHtmlUrl(serveContainer("v8.zip", {{"index.html", "<html>list v8</html>"}}));
    holdContent = true;
    RunLoop::main().runFor(KxMediaGalleryHelper::kCheckInterval + 1);
    helper().downloadNewContentAndGalleryIfNeeded([] {});
    // The container is in place and the list is held back, which makes the state between the two
    // steps visible.
    ASSERT_TRUE(runUntil([&] { return server.gate.waiting() == 1; }));
    EXPECT_EQ(cached(KxMediaGalleryHelper::getCachedIndexPath()), "<html>list v8</html>");
    EXPECT_FALSE(fs::exists(KxMediaGalleryHelper::getCachedPlayPath())) << "nothing of the old container is left";
    EXPECT_FALSE(fs::exists(contentPath()));
    EXPECT_FALSE(helper().isGalleryReady()) << "the new page has no list yet";
    server.gate.open("content");
    ASSERT_TRUE(runUntil([&] { return helper().isGalleryReady(); }));
}

// A new container that cannot take the old one's place (its rename fails)
// leaves the gallery in use whole, and is tried again.
TEST_F(GalleryHelperTest, ANewContainerThatCannotMoveInLeavesTheOldOneWhole) {
    firstCheck();
    const fs::path dir = KxMediaGalleryHelper::getCachedIndexDir();
    std::atomic<int> refused{0};
    foundation::setRenameFunctionForTesting([&](const fs::path& from, const fs::path& to) {
        // Only the move of the ".new" folder into place is refused. All other renames are really
        // done, so the old folder can be moved aside and put back. The result is an error number,
        // with 0 for success.
        if (to == dir && from == dir.string() + ".new") {
            ++refused;
            return EIO;
        }
        return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    });
    grid->setVideoGalleryHtmlUrl(serveContainer("v8.zip", {{"index.html", "<html>list v8</html>"}}));
    RunLoop::main().runFor(KxMediaGalleryHelper::kCheckInterval + 1);
    helper().downloadNewContentAndGalleryIfNeeded([] {});
    // The unpacked ".new" folder has to be cleared away after the refusal, not left for later.
    ASSERT_TRUE(runUntil([&] { return refused == 1 && !fs::exists(dir.string() + ".new"); }));
    EXPECT_EQ(cached(KxMediaGalleryHelper::getCachedIndexPath()), "<html>list v7</html>");
    EXPECT_TRUE(fs::exists(KxMediaGalleryHelper::getCachedPlayPath()));
    EXPECT_EQ(defaults().stringForKey(KxMediaGalleryHelper::kContainerVersionKey), "v7");
    // Once the rename works again, the retry brings the new one in.
    foundation::setRenameFunctionForTesting(nullptr);
    // No new check is asked for here; the helper has to come back by itself after its delay.
    RunLoop::main().runFor(KxMediaGalleryHelper::kRetryDelay);
    ASSERT_TRUE(runUntil([] { return cached(KxMediaGalleryHelper::getCachedIndexPath()) == "<html>list v8</html>"; }));
}

TEST_F(GalleryHelperTest, ContainerVersionIsTheLastPieceWithoutZip) {
    // A slash at the end is ignored, and ".zip" is taken off as often as it stands there:
    // "a.zip.zip" gives "a". Without an address the version is empty.
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
        {"http://h/g/v7.zip", "v7"}, {"http://h/g/v7.zip/", "v7"}, {"http://h//a.zip.zip", "a"},
        {"http://h/g/plain", "plain"}, {std::nullopt, ""}};
    for (const auto& [url, version] : cases) EXPECT_EQ(KxMediaGalleryHelper::containerVersion(url), version);
}

TEST_F(GalleryHelperTest, WithoutAContainerUrlNothingIsFetchedAndNoBlockRuns) {
    helper().downloadNewContentAndGalleryIfNeeded([&] { ++done; });
    // Long enough for retries 5 s apart to show themselves, if there were any.
    RunLoop::main().runFor(30);
    EXPECT_EQ(count(), 0u);
    EXPECT_EQ(done, 0);
    EXPECT_FALSE(helper().isGalleryReady());
}

}  // namespace
