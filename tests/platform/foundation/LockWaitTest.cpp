// A wait for a lock another holder keeps: it ends when the lock comes free,
// at its bound, or once the run is ending, says what it waits for at
// LockWait::kSayAfterSeconds, and lets the main loop go on meanwhile. Two
// FileLocks of one process on one folder are two holders, so the other
// process is a second lock of the test's.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/FileLock.h"
#include "platform/foundation/LockWait.h"
#include "platform/foundation/LockWaitContext.h"
#include "platform/foundation/RunLoop.h"
#include "support/TestSupport.h"

using foundation::FileLock;
using foundation::LockWait;
using foundation::LockWaitContext;
using foundation::RunLoop;

namespace {

// What ends the other holder's hold, the run, or the wait (its owner's
// work cancelled).
enum class Then { Release, EndRun, Stop, Nothing };

struct WaitCase {
    const char* name;
    Then then;
    double at;  // loop seconds at which it comes, between two tries
    // When the wait ends and how (0: it holds the lock).
    double endsAt;
    long code;
    bool said;  // the waiting line was said, at kSayAfterSeconds
};

const WaitCase kWaitCases[] = {
    {"FreedBeforeTheLine", Then::Release, 0.25, 0.3, 0, false},
    {"FreedAfterTheLine", Then::Release, 1.25, 1.3, 0, true},
    {"RunEnds", Then::EndRun, 0.65, 0.7, LockWait::kRunEnding, true},
    {"RunEndsBeforeTheLine", Then::EndRun, 0.15, 0.2, LockWait::kRunEnding, false},
    {"Stopped", Then::Stop, 0.65, 0.7, LockWait::kStopped, true},
    {"StoppedBeforeTheLine", Then::Stop, 0.15, 0.2, LockWait::kStopped, false},
    {"NeverFree", Then::Nothing, 0, 2.0, LockWait::kGaveUp, true},
};

class LockWaitTest : public testing::TestWithParam<WaitCase> {
protected:
    void SetUp() override {
        RunLoop::main().useManualClock();
        other_.emplace(FileLock::onFolder(dir_.path()).releaseValue());
        ASSERT_TRUE(other_->tryHold(FileLock::Mode::Alone).value());
        LockWaitContext::current().setSay([this](const std::string& line) {
            said_.push_back({RunLoop::main().now(), line});
        });
    }

    // The case's event, on the loop's clock; a tick that moves the loop on
    // every 0.05 s, as the app's own timers do.
    void schedule(const WaitCase& c) {
        auto& loop = RunLoop::main();
        if (c.then == Then::Release) loop.performAfter(this, "release", c.at, [this] { other_.reset(); });
        if (c.then == Then::EndRun) loop.performAfter(this, "end", c.at, [] { LockWaitContext::current().endRun(); });
        if (c.then == Then::Stop) loop.performAfter(this, "stop", c.at, [this] { stopped_ = true; });
        loop.scheduleTimer(0.05, true, [this] { ++ticks_; }, this);
    }
    void TearDown() override { RunLoop::main().cancelAll(this); }

    LockWait::Options options() {
        LockWait::Options o{dir_.path().string(), "to test", 2.0};
        o.stopped = [this] { return stopped_; };
        return o;
    }

    zbtest::TempDir dir_;
    std::optional<FileLock> other_;
    std::vector<std::pair<double, std::string>> said_;
    int ticks_ = 0;
    bool stopped_ = false;
};

TEST_P(LockWaitTest, EndsWhenFreeAtItsBoundOrWithTheRunAndSaysWhatItWaitsFor) {
    const WaitCase& c = GetParam();
    auto& loop = RunLoop::main();
    schedule(c);
    std::optional<foundation::ErrorOr<void>> result;
    double endedAt = -1;
    auto wait = LockWait::start(FileLock::onFolder(dir_.path()).releaseValue(), FileLock::Mode::Alone, options(),
                                [&](foundation::ErrorOr<FileLock> held) {
                                    endedAt = loop.now();
                                    if (held.isError()) result.emplace(held.releaseError());
                                    else {
                                        result.emplace();
                                        EXPECT_TRUE(held->heldAlone());
                                    }
                                });
    EXPECT_FALSE(result) << "the answer comes from the loop, never from start()";
    loop.runFor(3.0);
    ASSERT_TRUE(result);
    EXPECT_NEAR(endedAt, c.endsAt, 1e-6);
    if (c.code == 0) {
        EXPECT_TRUE(result->hasValue()) << result->error().message;
    } else {
        ASSERT_TRUE(result->isError());
        EXPECT_EQ(result->error().domain, LockWait::kErrorDomain);
        EXPECT_EQ(result->error().code, c.code);
        EXPECT_NE(result->error().message.find(dir_.path().string()), std::string::npos) << result->error().message;
    }
    if (c.said) {
        ASSERT_EQ(said_.size(), 1u);
        EXPECT_NEAR(said_[0].first, LockWait::kSayAfterSeconds, 1e-6) << "said at kSayAfterSeconds, not before";
        EXPECT_EQ(said_[0].second, "waiting for " + dir_.path().string() +
                                       ", which another process holds, to test (at most 2 s)");
    } else {
        EXPECT_TRUE(said_.empty()) << said_[0].second;
    }
    if (c.endsAt >= 0.1) {
        EXPECT_GE(ticks_, 1) << "the loop went on while the wait lasted";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LockWaitTest, testing::ValuesIn(kWaitCases),
                         [](const testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.name); });

// A run that ends before the wait begins: one try, no wait.
// One try of a folder's lock alone tells a lock held alone from one another
// holder keeps (shared or alone), which is then the lock to wait for; a
// folder that cannot be locked is a failure that names it.
TEST(LockWait, TryingAFolderAloneTellsWhetherAnotherHoldsIt) {
    struct Case {
        const char* name;
        std::optional<FileLock::Mode> other;  // how another holder keeps it
    };
    for (const Case& c : {Case{"Free", std::nullopt}, Case{"HeldShared", FileLock::Mode::Shared},
                          Case{"HeldAlone", FileLock::Mode::Alone}}) {
        SCOPED_TRACE(c.name);
        zbtest::TempDir dir;
        std::optional<FileLock> other;
        if (c.other) {
            other.emplace(FileLock::onFolder(dir.path()).releaseValue());
            ASSERT_TRUE(other->tryHold(*c.other).value());
        }
        auto tried = LockWait::tryFolderAlone(dir.path());
        ASSERT_TRUE(tried.hasValue()) << tried.error().message;
        EXPECT_EQ(tried->heldAlone(), !c.other);
        other.reset();
        EXPECT_TRUE(tried->tryHold(FileLock::Mode::Alone).value()) << "the lock to wait for";
    }
    zbtest::TempDir dir;
    const auto missing = LockWait::tryFolderAlone(dir.path() / "missing");
    ASSERT_TRUE(missing.isError());
    EXPECT_EQ(missing.error().message,
              "cannot lock " + (dir.path() / "missing").string() + ": No such file or directory");
}

TEST(LockWait, OnceTheRunIsEndingAWaitTriesOnce) {
    RunLoop::main().useManualClock();
    zbtest::TempDir dir;
    auto other = FileLock::onFolder(dir.path()).releaseValue();
    ASSERT_TRUE(other.tryHold(FileLock::Mode::Alone).value());
    LockWaitContext::current().endRun();
    auto mine = FileLock::onFolder(dir.path()).releaseValue();
    const auto held = LockWait::hold(mine, FileLock::Mode::Shared, {dir.path().string(), "", 5});
    ASSERT_TRUE(held.isError());
    EXPECT_EQ(held.error().code, LockWait::kRunEnding);
    EXPECT_EQ(RunLoop::main().now(), 0.0);
    other = FileLock::onFolder(dir.path()).releaseValue();  // the other lets go
    EXPECT_TRUE(LockWait::hold(mine, FileLock::Mode::Shared, {dir.path().string(), "", 5}).hasValue())
        << "a free lock is taken even then";
}

// A thread's wait that its owner stops ends at its next try, long before
// its bound; a free lock is still taken.
TEST(LockWait, AStoppedHoldEndsAtItsNextTry) {
    RunLoop::main().useManualClock();
    zbtest::TempDir dir;
    auto other = FileLock::onFolder(dir.path()).releaseValue();
    ASSERT_TRUE(other.tryHold(FileLock::Mode::Alone).value());
    LockWait::Options options{dir.path().string(), "", 30};
    options.stopped = [] { return true; };
    auto mine = FileLock::onFolder(dir.path()).releaseValue();
    const auto held = LockWait::hold(mine, FileLock::Mode::Alone, options);
    ASSERT_TRUE(held.isError());
    EXPECT_EQ(held.error().code, LockWait::kStopped);
    EXPECT_EQ(held.error().message, "stopped waiting for " + dir.path().string());
    other = FileLock::onFolder(dir.path()).releaseValue();  // the other lets go
    EXPECT_TRUE(LockWait::hold(mine, FileLock::Mode::Alone, options).hasValue()) << "a free lock is taken even then";
}

// hold() pauses in real seconds, and so does a wait that start() makes
// counting real time beside a manual clock (app time that runs as fast as
// it can): each lasts its bound in real seconds and leaves the manual clock
// where it was; the started wait is woken by a timer of the system's.
TEST(LockWait, CountingRealTimeTheManualClockStandsStill) {
    auto& loop = RunLoop::main();
    loop.useManualClock(5.0);
    LockWaitContext::current().countRealTime(true);
    std::vector<std::string> said;
    LockWaitContext::current().setSay([&](const std::string& line) { said.push_back(line); });
    zbtest::TempDir dir;
    auto other = FileLock::onFolder(dir.path()).releaseValue();
    ASSERT_TRUE(other.tryHold(FileLock::Mode::Alone).value());
    const LockWait::Options options{dir.path().string(), "", 0.6};

    auto mine = FileLock::onFolder(dir.path()).releaseValue();
    const auto began = std::chrono::steady_clock::now();
    const auto held = LockWait::hold(mine, FileLock::Mode::Alone, options);
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count(), 0.6);
    ASSERT_TRUE(held.isError());
    EXPECT_EQ(held.error().code, LockWait::kGaveUp);
    EXPECT_EQ(loop.now(), 5.0);
    EXPECT_EQ(said.size(), 1u);

    std::optional<long> code;
    auto wait = LockWait::start(FileLock::onFolder(dir.path()).releaseValue(), FileLock::Mode::Alone, options,
                                [&](foundation::ErrorOr<FileLock> answer) {
                                    code = answer.isError() ? answer.error().code : 0;
                                });
    EXPECT_TRUE(loop.runUntil([&] { return code.has_value(); }, 30));
    EXPECT_EQ(code, LockWait::kGaveUp);
    EXPECT_EQ(loop.now(), 5.0);
    EXPECT_EQ(said.size(), 2u);
}

}  // namespace
