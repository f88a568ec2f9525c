#include <algorithm>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <latch>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "PlistFixtures.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/FileLock.h"
#include "platform/foundation/LockWait.h"
#include "platform/foundation/LockWaitContext.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "support/LetsGoWhenTold.h"
#include "support/ScopedAppContext.h"
#include "support/TestSupport.h"

using foundation::UserDefaults;
using nlohmann::json;
using plistfixture::Binary;

namespace {

// The folder's lock held alone through an open file description of its
// own, as another process holds it; none when it cannot be held.
std::optional<foundation::FileLock> heldByAnother(const std::filesystem::path& folder) {
    auto lock = foundation::FileLock::onFolder(folder);
    if (lock.isError()) return std::nullopt;
    const auto alone = lock->tryHold(foundation::FileLock::Mode::Alone);
    if (alone.isError() || !alone.value()) return std::nullopt;
    return lock.releaseValue();
}

// A store that has stored kxer_sct 1 in Preferences/prefs.plist, whose
// folder another process then holds (`other`; reset() lets it go).
class UserDefaultsWithFolderHeld : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(store.setInteger(1, "kxer_sct"));
        other = heldByAnother(folder);
        ASSERT_TRUE(other);
    }

    zbtest::TempDir dir;
    const std::filesystem::path folder = dir.path() / "Preferences";
    const std::filesystem::path file = folder / "prefs.plist";
    UserDefaults store{file};
    std::optional<foundation::FileLock> other;
};

// The log's lines while it lives.
class LogCapture {
public:
    LogCapture() {
        foundation::Log::setSink([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(line);
        });
    }
    ~LogCapture() { foundation::Log::setSink(nullptr); }
    bool has(const std::string& a, const std::string& b = "") const {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& line : lines_)
            if (line.find(a) != std::string::npos && line.find(b) != std::string::npos) return true;
        return false;
    }
    std::string all() const {
        std::lock_guard<std::mutex> lock(mutex_);
        std::string out;
        for (const auto& line : lines_) out += line + "\n";
        return out;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Files beside `file` that keep a damaged version of it.
std::vector<std::filesystem::path> keptAside(const std::filesystem::path& file) {
    std::vector<std::filesystem::path> out;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
        if (entry.path().filename().string().rfind(file.filename().string() + ".damaged-", 0) == 0)
            out.push_back(entry.path());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(UserDefaults, ValuesSurviveARestart) {
    auto& defaults = UserDefaults::standard();
    EXPECT_EQ(defaults.filePath(), foundation::AppHome::preferences() / "com.vandrel.zibbo.plist");
    defaults.setBool(true, "child_mode");
    defaults.setInteger(-12, "kxer_sct");
    defaults.setDouble(1700000123.25, "fsats");
    defaults.setString("tr", "lang");
    defaults.setData({1, 2, 0, 255}, "blob");
    defaults.setObject(json::array({"a", 1, true}), "list");
    defaults.setObject(json{{"k", {{"n", 2.5}}}}, "dict");
    defaults.setString("gone", "removed");
    defaults.removeObjectForKey("removed");

    // A new process: a new store reading the same file.
    UserDefaults restarted(UserDefaults::standardPath());
    EXPECT_TRUE(restarted.boolForKey("child_mode"));
    EXPECT_EQ(restarted.integerForKey("kxer_sct"), -12);
    EXPECT_DOUBLE_EQ(restarted.doubleForKey("fsats"), 1700000123.25);
    EXPECT_EQ(restarted.stringForKey("lang"), "tr");
    EXPECT_EQ(restarted.dataForKey("blob"), (UserDefaults::Bytes{1, 2, 0, 255}));
    EXPECT_EQ(restarted.arrayForKey("list"), json::array({"a", 1, true}));
    EXPECT_EQ(restarted.dictionaryForKey("dict"), (json{{"k", {{"n", 2.5}}}}));
    EXPECT_FALSE(restarted.hasObjectForKey("removed"));
    EXPECT_EQ(restarted.dictionaryRepresentation(), defaults.dictionaryRepresentation());

    // The standard store of a new app context reads the file too.
    zbtest::ScopedAppContext nextLaunch;
    EXPECT_EQ(UserDefaults::standard().integerForKey("kxer_sct"), -12);
}

TEST(UserDefaults, FollowsAChangedHome) {
    UserDefaults::standard().setBool(true, "x");
    zbtest::TempDir other;
    ASSERT_TRUE(foundation::AppHome::setHome(other.path()).hasValue());
    EXPECT_FALSE(UserDefaults::standard().hasObjectForKey("x"));
    EXPECT_EQ(UserDefaults::standard().filePath().parent_path(), other.path() / "Library" / "Preferences");
}

TEST(UserDefaults, TypedGettersConvertLikeThePlatform) {
    auto& d = UserDefaults::standard();
    d.setString("YES", "s_yes");
    d.setString("  +007abc", "s_num");
    d.setString("0", "s_zero");
    d.setString("no", "s_no");
    d.setString("2.75", "s_real");
    d.setDouble(3.99, "real");
    d.setDouble(1e300, "huge");
    d.setInteger(5, "int");
    d.setBool(true, "flag");
    d.setObject(json::array({1}), "list");

    struct Case {
        const char* key;
        bool b;
        std::int64_t i;
        double d;
        std::optional<std::string> s;
    };
    const Case cases[] = {
        {"s_yes", true, 0, 0.0, "YES"},
        {"s_num", true, 7, 7.0, "  +007abc"},
        {"s_zero", false, 0, 0.0, "0"},
        {"s_no", false, 0, 0.0, "no"},
        {"s_real", true, 2, 2.75, "2.75"},
        {"real", true, 3, 3.99, "3.99"},
        {"huge", true, INT64_MAX, 1e300, "1e+300"},
        {"int", true, 5, 5.0, "5"},
        {"flag", true, 1, 1.0, "1"},
        {"list", false, 0, 0.0, std::nullopt},
        {"missing", false, 0, 0.0, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(d.boolForKey(c.key), c.b) << c.key;
        EXPECT_EQ(d.integerForKey(c.key), c.i) << c.key;
        EXPECT_DOUBLE_EQ(d.doubleForKey(c.key), c.d) << c.key;
        EXPECT_EQ(d.stringForKey(c.key), c.s) << c.key;
    }
    EXPECT_FALSE(d.arrayForKey("int"));
    EXPECT_FALSE(d.dictionaryForKey("list"));
    EXPECT_FALSE(d.dataForKey("s_yes"));
    EXPECT_TRUE(d.objectForKey("missing").is_null());
}

TEST(UserDefaults, RefusedValuesLeaveTheStoreAlone) {
    auto& d = UserDefaults::standard();
    d.setString("kept", "k");
    EXPECT_FALSE(d.setObject(json::array({1, nullptr}), "k"));
    EXPECT_FALSE(d.setObject(std::string("\xFF"), "k"));
    EXPECT_EQ(d.stringForKey("k"), "kept");
    EXPECT_TRUE(d.setObject(nullptr, "k"));  // null removes
    EXPECT_FALSE(d.hasObjectForKey("k"));
}

TEST(UserDefaults, BrokenFileStartsEmptyAndIsReplacedOnTheNextChange) {
    auto path = UserDefaults::standardPath();
    zbtest::writeFile(path, "<?xml version=\"1.0\"?><plist><dict><key>a</key>");
    zbtest::ScopedAppContext nextLaunch;
    auto& d = UserDefaults::standard();
    EXPECT_TRUE(d.dictionaryRepresentation().empty());
    EXPECT_TRUE(d.lastError());
    d.setInteger(3, "a");
    EXPECT_FALSE(d.lastError());
    EXPECT_EQ(*foundation::PropertyList::readFile(path), (json{{"a", 3}}));
}

// Two stores over one file, as two instances of the app on one home have:
// a read sees what the other stored, and a change keeps what the other
// changed.
TEST(UserDefaults, StoresOverOneFileSeeAndKeepEachOthersChanges) {
    zbtest::TempDir dir;
    const auto file = dir.path() / "Preferences" / "prefs.plist";
    UserDefaults first(file), second(file);
    ASSERT_TRUE(first.setInteger(1, "sessions"));
    EXPECT_EQ(second.integerForKey("sessions"), 1);
    ASSERT_TRUE(second.setInteger(second.integerForKey("sessions") + 1, "sessions"));
    ASSERT_TRUE(second.setBool(true, "asked"));
    ASSERT_TRUE(first.setDouble(38.5, "usage"));
    EXPECT_EQ(*foundation::PropertyList::readFile(file), (json{{"sessions", 2}, {"asked", true}, {"usage", 38.5}}));
    ASSERT_TRUE(second.removeObjectForKey("usage"));
    EXPECT_FALSE(first.hasObjectForKey("usage"));
    EXPECT_EQ(first.dictionaryRepresentation(), (json{{"sessions", 2}, {"asked", true}}));
}

// Two stores over one file changing keys of their own at the same time:
// no change is written over by the other's.
TEST(UserDefaults, StoresChangingOneFileAtOnceLoseNoChange) {
    zbtest::TempDir dir;
    const auto file = dir.path() / "prefs.plist";
    constexpr int kKeys = 60;
    std::vector<std::thread> stores;
    for (const std::string owner : {"first", "second"})
        stores.emplace_back([&file, owner] {
            UserDefaults store(file);
            for (int k = 0; k < kKeys; ++k) EXPECT_TRUE(store.setInteger(k, owner + "-" + std::to_string(k)));
        });
    for (auto& t : stores) t.join();
    const auto stored = foundation::PropertyList::readFile(file);
    ASSERT_TRUE(stored.hasValue());
    EXPECT_EQ(stored->size(), 2u * kKeys);
}

// Two stores over one file counting one key up at the same time, as the
// launches of two instances on one home do: each step is read and written
// under the folder's lock, so none is lost.
TEST(UserDefaults, StoresCountingUpOneKeyAtOnceLoseNoStep) {
    zbtest::TempDir dir;
    const auto file = dir.path() / "prefs.plist";
    constexpr int kSteps = 150;
    const auto countUp = [](const json& stored) { return json(stored.is_number() ? stored.get<std::int64_t>() + 1 : 1); };
    std::latch bothReady(2);
    std::vector<std::thread> stores;
    for (int s = 0; s < 2; ++s)
        stores.emplace_back([&] {
            UserDefaults store(file);
            bothReady.arrive_and_wait();
            for (int k = 0; k < kSteps; ++k) EXPECT_TRUE(store.update("kxer_sct", countUp));
        });
    for (auto& t : stores) t.join();
    EXPECT_EQ(UserDefaults(file).integerForKey("kxer_sct"), 2 * kSteps);
}

// Another process holds the preferences' folder: a change on the main
// thread does not wait for it. It is kept in memory and stored over what
// the file holds once the other lets go; the wait says what it waits for
// after half a second, and at its bound that the preferences are kept in
// memory, which the next store makes good.
TEST(UserDefaults, AFolderAnotherProcessHoldsKeepsChangesInMemoryUntilItLetsGo) {
    struct Case {
        const char* name;
        double letsGoAt;  // loop seconds; never when negative
    };
    for (const Case& c : {Case{"LetsGo", 1.25}, Case{"HoldsPastTheBound", -1}}) {
        SCOPED_TRACE(c.name);
        auto& loop = foundation::RunLoop::main();
        loop.useManualClock();
        zbtest::TempDir dir;
        const auto folder = dir.path() / "Preferences";
        const auto file = folder / "prefs.plist";
        std::vector<std::pair<double, std::string>> said;
        foundation::LockWaitContext::current().setSay([&](const std::string& line) { said.push_back({loop.now(), line}); });
        UserDefaults store(file);
        ASSERT_TRUE(store.setInteger(1, "kxer_sct"));
        std::optional<foundation::FileLock> other = heldByAnother(folder);
        ASSERT_TRUE(other);

        EXPECT_FALSE(store.update("kxer_sct", [](const json& n) { return json(n.get<std::int64_t>() + 1); }));
        EXPECT_FALSE(store.setString("tr", "lang"));
        EXPECT_EQ(loop.now(), 0.0) << "the main thread did not wait";
        EXPECT_EQ(store.integerForKey("kxer_sct"), 2);
        ASSERT_TRUE(store.lastError());
        EXPECT_EQ(store.lastError()->code, UserDefaults::kFolderHeld);
        // The other process counts up too, meanwhile.
        ASSERT_TRUE(foundation::PropertyList::writeFile(json{{"kxer_sct", 5}, {"asked", true}}, file).hasValue());
        if (c.letsGoAt >= 0) loop.performAfter(&other, "lets go", c.letsGoAt, [&] { other.reset(); });
        loop.runFor(UserDefaults::kLockWaitSeconds + 1);

        ASSERT_GE(said.size(), 1u);
        EXPECT_NEAR(said[0].first, foundation::LockWait::kSayAfterSeconds, 1e-6);
        EXPECT_EQ(said[0].second, "waiting for " + folder.string() +
                                      ", which another process holds, to store the preferences (at most 10 s)");
        const json whole{{"kxer_sct", 6}, {"asked", true}, {"lang", "tr"}};
        if (c.letsGoAt >= 0) {
            EXPECT_EQ(said.size(), 1u);
            EXPECT_FALSE(store.lastError());
            EXPECT_EQ(*foundation::PropertyList::readFile(file), whole);
            continue;
        }
        ASSERT_EQ(said.size(), 2u);
        EXPECT_NEAR(said[1].first, UserDefaults::kLockWaitSeconds, 1e-6);
        EXPECT_EQ(said[1].second, "the preferences are kept in memory: gave up waiting for " + folder.string() +
                                      " after 10 s: another process holds it");
        ASSERT_TRUE(store.lastError());
        EXPECT_EQ(store.lastError()->code, foundation::LockWait::kGaveUp);
        EXPECT_EQ(store.integerForKey("kxer_sct"), 6);
        other.reset();
        EXPECT_TRUE(store.synchronize());
        EXPECT_EQ(*foundation::PropertyList::readFile(file), whole);
    }
}

// Another process holds the preferences' folder while a thread other than
// the main one counts a key up: that thread waits for the folder without
// holding up the store, whose reads answer meanwhile and whose changes on
// the main thread are kept in memory at once. Once the other lets go, the
// count is read from the file as the other left it and written back as one
// step, with the main thread's change.
TEST_F(UserDefaultsWithFolderHeld, AThreadWaitingForTheFolderHoldsUpNoReadAndNoMainThreadChange) {
    ASSERT_TRUE(foundation::PropertyList::writeFile(json{{"kxer_sct", 5}}, file).hasValue());
    std::atomic<bool> waiting{false};
    foundation::LockWaitContext::current().setSay([&](const std::string& line) {
        if (line.rfind("waiting for " + folder.string() + ",", 0) == 0) waiting = true;
    });

    std::atomic<bool> counted{false}, countEnded{false};
    std::thread counter([&] {
        counted = store.update("kxer_sct", [](const json& n) { return json(n.get<std::int64_t>() + 1); });
        countEnded = true;
    });
    ASSERT_TRUE(zbtest::waitUntil([&] { return waiting.load() || countEnded.load(); }));
    ASSERT_FALSE(countEnded) << "the count waits for the folder";
    std::atomic<std::int64_t> read{-1};
    std::thread reader([&] { read = store.integerForKey("kxer_sct"); });
    // Well before the counter's wait gives up, while the other still holds the folder.
    EXPECT_TRUE(zbtest::waitUntil([&] { return read.load() >= 0; }, UserDefaults::kLockWaitSeconds / 2))
        << "a read waited for the thread that waits for the folder";
    EXPECT_EQ(read, 5);
    EXPECT_FALSE(countEnded);
    if (read >= 0) {
        EXPECT_FALSE(store.setString("tr", "lang"));
        ASSERT_TRUE(store.lastError());
        EXPECT_EQ(store.lastError()->code, UserDefaults::kFolderHeld);
        EXPECT_EQ(store.stringForKey("lang"), "tr");
    }
    other.reset();
    reader.join();
    counter.join();
    EXPECT_TRUE(counted) << (store.lastError() ? store.lastError()->message : "");
    EXPECT_EQ(*foundation::PropertyList::readFile(file), (json{{"kxer_sct", 6}, {"lang", "tr"}}));
}

// A change on the main thread waits on the main loop for the folder that
// another holder keeps; a thread stores a change of its own while the holder
// keeps it (it joins the main loop's wait) or once the holder lets go,
// before that wait's next try (it stores both changes). Either way the main
// loop's wait, which the loop may be running meanwhile, is the loop's to end,
// and no change is lost.
TEST(UserDefaults, AThreadsStoreLeavesTheMainLoopsWaitToTheLoop) {
    for (const bool whileHeld : {true, false}) {
        SCOPED_TRACE(whileHeld ? "while held" : "once let go");
        auto& loop = foundation::RunLoop::main();
        loop.useManualClock();
        zbtest::TempDir dir;
        const auto folder = dir.path() / "Preferences";
        const auto file = folder / "prefs.plist";
        UserDefaults store(file);
        ASSERT_TRUE(store.setInteger(1, "kxer_sct"));
        std::optional<foundation::FileLock> other = heldByAnother(folder);
        ASSERT_TRUE(other);
        // In real seconds, as a run with --fast counts them: a timer of the
        // system's that the loop watches.
        foundation::LockWaitContext::current().countRealTime(true);
        bool mainLoopSaid = false;
        std::atomic<bool> threadSaid{false};
        foundation::LockWaitContext::current().setSay([&](const std::string&) {
            if (loop.isLoopThread()) mainLoopSaid = true;
            else threadSaid = true;
        });
        EXPECT_FALSE(store.setString("main", "from"));

        std::atomic<bool> stored{false}, ended{false};
        std::thread changer([&] {
            // Looks again after a short pause while another holds the folder.
            if (!whileHeld) zbtest::waitUntil([&] { return heldByAnother(folder).has_value(); }, 60);
            stored = store.setString("thread", "also");
            ended = true;
        });
        // The holder lets go once the main loop's wait has tried a while
        // (and the thread's change has joined it, or waits for the folder).
        const bool tried =
            loop.runUntil([&] { return mainLoopSaid && (!whileHeld || ended.load() || threadSaid.load()); }, 60);
        other.reset();
        const json both{{"kxer_sct", 1}, {"from", "main"}, {"also", "thread"}};
        const bool done = loop.runUntil(
            [&] {
                const auto now = foundation::PropertyList::readFile(file);
                return ended.load() && now.hasValue() && *now == both;
            },
            60);
        changer.join();
        loop.runUntilIdle();
        ASSERT_TRUE(tried);
        EXPECT_TRUE(done) << foundation::PropertyList::readFile(file)->dump();
        EXPECT_FALSE(store.lastError()) << store.lastError()->message;
        if (whileHeld) {
            EXPECT_FALSE(stored) << "the thread's change joined the main loop's wait";
        }
    }
}

// A thread's change that waits for the folder while the store follows a
// changed home goes with the changes kept for the old file: the new home's
// file never gets it.
TEST(UserDefaults, AChangeWaitingWhileTheStoreFollowsAnotherHomeStaysOutOfIt) {
    zbtest::TempDir first, second;
    ASSERT_TRUE(foundation::AppHome::setHome(first.path()).hasValue());
    UserDefaults& store = UserDefaults::standard();
    const auto folder = store.filePath().parent_path();
    ASSERT_TRUE(store.setInteger(1, "kxer_sct"));
    std::optional<foundation::FileLock> other = heldByAnother(folder);
    ASSERT_TRUE(other);
    std::atomic<bool> waiting{false};
    foundation::LockWaitContext::current().setSay([&](const std::string& line) {
        if (line.rfind("waiting for " + folder.string() + ",", 0) == 0) waiting = true;
    });
    std::atomic<bool> stored{true}, ended{false};
    std::thread changer([&] {
        stored = store.setString("first", "lang");
        ended = true;
    });
    ASSERT_TRUE(zbtest::waitUntil([&] { return waiting.load() || ended.load(); }));
    EXPECT_FALSE(ended) << "the change waits for the folder";
    ASSERT_TRUE(foundation::AppHome::setHome(second.path()).hasValue());
    EXPECT_EQ(UserDefaults::standard().filePath().parent_path(), second.path() / "Library" / "Preferences");
    EXPECT_TRUE(UserDefaults::standard().setInteger(2, "kxer_sct"));
    other.reset();
    changer.join();
    EXPECT_FALSE(stored);
    EXPECT_EQ(*foundation::PropertyList::readFile(UserDefaults::standard().filePath()), (json{{"kxer_sct", 2}}));
}

// The store follows a changed home from a thread while a main-thread change
// waits on the main loop for the old home's folder: that wait is the loop's
// to end, and its change goes as the changes kept for the old file go. A
// change made in the new home meanwhile, while another holds its folder,
// waits for that folder and is stored there once it is let go.
TEST(UserDefaults, AStoreFollowingAnotherHomeFromAThreadLeavesTheMainLoopsWaitToTheLoop) {
    auto& loop = foundation::RunLoop::main();
    loop.useManualClock();
    std::vector<std::string> said;
    foundation::LockWaitContext::current().setSay([&](const std::string& line) { said.push_back(line); });
    zbtest::TempDir first, second;
    ASSERT_TRUE(foundation::AppHome::setHome(first.path()).hasValue());
    const auto firstFile = UserDefaults::standard().filePath();
    ASSERT_TRUE(UserDefaults::standard().setInteger(1, "kxer_sct"));
    std::optional<foundation::FileLock> firstHolder = heldByAnother(firstFile.parent_path());
    ASSERT_TRUE(firstHolder);
    EXPECT_FALSE(UserDefaults::standard().setString("first", "lang"));

    ASSERT_TRUE(foundation::AppHome::setHome(second.path()).hasValue());
    std::thread follower([] { UserDefaults::standard(); });
    follower.join();
    UserDefaults& store = UserDefaults::standard();
    const auto secondFile = store.filePath();
    ASSERT_EQ(secondFile.parent_path(), second.path() / "Library" / "Preferences");
    std::optional<foundation::FileLock> secondHolder = heldByAnother(secondFile.parent_path());
    ASSERT_TRUE(secondHolder);
    EXPECT_FALSE(store.setString("second", "lang"));
    loop.performAfter(&secondHolder, "lets go", 1.25, [&] { secondHolder.reset(); });
    loop.runFor(UserDefaults::kLockWaitSeconds + 1);

    EXPECT_FALSE(store.lastError()) << store.lastError()->message;
    EXPECT_EQ(*foundation::PropertyList::readFile(secondFile), (json{{"lang", "second"}}));
    EXPECT_EQ(*foundation::PropertyList::readFile(firstFile), (json{{"kxer_sct", 1}}));
    EXPECT_EQ(said, std::vector<std::string>{"waiting for " + secondFile.parent_path().string() +
                                             ", which another process holds, to store the preferences (at most 10 s)"});
}

// A change stored once the other process let go ends the wait an earlier
// change began: when the folder is held again past that wait's bound,
// nothing is said to be kept in memory and no failure is kept.
TEST_F(UserDefaultsWithFolderHeld, AStoreThatSucceedsEndsTheWaitOfAnEarlierChange) {
    auto& loop = foundation::RunLoop::main();
    loop.useManualClock();
    std::vector<std::string> said;
    foundation::LockWaitContext::current().setSay([&](const std::string& line) { said.push_back(line); });
    EXPECT_FALSE(store.setInteger(2, "kxer_sct"));
    other.reset();
    EXPECT_TRUE(store.setInteger(3, "kxer_sct"));
    other = heldByAnother(folder);
    ASSERT_TRUE(other);
    loop.runFor(UserDefaults::kLockWaitSeconds + 1);
    EXPECT_FALSE(store.lastError()) << store.lastError()->message;
    EXPECT_EQ(said, std::vector<std::string>{});
    EXPECT_EQ(*foundation::PropertyList::readFile(file), (json{{"kxer_sct", 3}}));
}

// Once the run is ending, its last store waits for the folder that another
// instance holds for the moment of a write, rather than losing the run's
// changes; while the run went on, the change was kept in memory.
TEST_F(UserDefaultsWithFolderHeld, TheLastStoreOnceTheRunIsEndingWaitsForTheFolder) {
    EXPECT_FALSE(store.setString("tr", "lang"));

    // The other instance lets go once the last store says that it waits.
    zbtest::LetsGoWhenTold instance([&] { other.reset(); });
    foundation::LockWaitContext::current().setSay([&](const std::string&) { instance.tell(); });
    foundation::LockWaitContext::current().endRun();
    const bool stored = store.synchronize();
    EXPECT_TRUE(stored) << (store.lastError() ? store.lastError()->message : "");
    EXPECT_EQ(*foundation::PropertyList::readFile(file), (json{{"kxer_sct", 1}, {"lang", "tr"}}));
}

// Once the run's last store has waited for the folder in vain, no later
// store waits: a change made then, and the run's final store, say that the
// preferences kept in memory are not stored, not that they wait for the
// other process.
TEST_F(UserDefaultsWithFolderHeld, AStoreAfterTheLastStoreWaitedInVainSaysThePreferencesAreNotStored) {
    foundation::LockWaitContext::current().endRun();
    EXPECT_FALSE(store.setString("tr", "lang"));
    EXPECT_FALSE(store.synchronize());
    ASSERT_TRUE(store.lastError());
    EXPECT_NE(store.lastError()->message.find("gave up waiting"), std::string::npos) << store.lastError()->message;

    const std::string notStored =
        "another process holds " + folder.string() + " as the run ends; the preferences kept in memory are not stored";
    EXPECT_FALSE(store.setString("de", "lang"));
    ASSERT_TRUE(store.lastError());
    EXPECT_EQ(store.lastError()->message, notStored);
    EXPECT_FALSE(store.synchronize());
    ASSERT_TRUE(store.lastError());
    EXPECT_EQ(store.lastError()->message, notStored);
    EXPECT_EQ(*foundation::PropertyList::readFile(file), (json{{"kxer_sct", 1}}));
}

// A damaged file is mended (put aside, written anew) only under the
// folder's lock, from the file as it is then: while another process holds
// the folder it is left as it is, and when that process wrote a sound file
// meanwhile, nothing is put aside.
TEST(UserDefaults, ADamagedFileIsMendedOnlyUnderTheFoldersLock) {
    for (const bool mendedMeanwhile : {false, true}) {
        SCOPED_TRACE(mendedMeanwhile ? "mended by the other" : "still damaged");
        foundation::RunLoop::main().useManualClock();
        zbtest::TempDir dir;
        const auto folder = dir.path() / "Preferences";
        const auto file = folder / "prefs.plist";
        zbtest::writeFile(file, "not a property list");
        LogCapture log;
        std::optional<foundation::FileLock> other = heldByAnother(folder);
        ASSERT_TRUE(other);

        UserDefaults store(file);
        EXPECT_TRUE(keptAside(file).empty()) << log.all();
        EXPECT_EQ(zbtest::readFile(file), "not a property list");
        EXPECT_TRUE(log.has("is damaged", "left as it is while another process holds its folder")) << log.all();
        if (mendedMeanwhile) {
            ASSERT_TRUE(foundation::PropertyList::writeFile(json{{"asked", true}}, file).hasValue());
        }
        other.reset();

        EXPECT_TRUE(store.setInteger(1, "kxer_sct"));
        EXPECT_EQ(keptAside(file).size(), mendedMeanwhile ? 0u : 1u);
        const json stored = mendedMeanwhile ? json{{"asked", true}, {"kxer_sct", 1}} : json{{"kxer_sct", 1}};
        EXPECT_EQ(*foundation::PropertyList::readFile(file), stored);
    }
}

TEST(UserDefaults, FailedWriteKeepsValuesInMemoryAndReportsIt) {
    zbtest::TempDir dir;
    // A folder that takes no new file, not even from root.
    auto file = dir.path() / "blocked" / "prefs.plist";
    std::filesystem::create_directory_symlink("/proc", dir.path() / "blocked");
    UserDefaults d(file);
    d.setInteger(1, "n");
    EXPECT_EQ(d.integerForKey("n"), 1);
    EXPECT_TRUE(d.lastError());
    EXPECT_FALSE(d.synchronize());
}

TEST(UserDefaults, FailedWriteIsNotAnsweredAsSuccess) {
    zbtest::TempDir dir;
    // A folder that takes no new file, not even from root.
    auto file = dir.path() / "blocked" / "prefs.plist";
    std::filesystem::create_directory_symlink("/proc", dir.path() / "blocked");
    UserDefaults d(file);
    EXPECT_FALSE(d.setObject(json(1), "n"));
    EXPECT_FALSE(d.setInteger(2, "n"));
    EXPECT_FALSE(d.removeObjectForKey("n"));
    ASSERT_TRUE(d.lastError());
    EXPECT_EQ(d.lastError()->code, foundation::PropertyList::kWriteFailed);
}

TEST(UserDefaults, DamagedFileStartsWithDefaultsIsKeptAsideAndLogged) {
    struct Case {
        const char* name;
        std::string content;
    };
    const Case cases[] = {
        {"truncated", "<?xml version=\"1.0\"?><plist><dict><key>volume</key><real>0.5"},
        {"garbage", std::string("\x00\x01\x02 not preferences \xFF\xFE", 22)},
        {"not a dictionary", plistfixture::xmlDocument("<array><integer>1</integer></array>")},
        {"deep xml", plistfixture::xmlDocument(plistfixture::deepXmlArrays(plistfixture::kDeep))},
        {"deep binary", [] {
             Binary b;
             return b.bytes(plistfixture::deepBinaryArrays(b, plistfixture::kDeep));
         }()},
        {"damaged binary trailer", [] {
             Binary b;
             b.add(Binary::dict({}, {}));
             std::string bytes = b.bytes();
             bytes[bytes.size() - 26] = 9;  // offsets of 9 bytes
             return bytes;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zbtest::TempDir dir;
        auto file = dir.path() / "prefs.plist";
        zbtest::writeFile(file, c.content);
        LogCapture log;

        UserDefaults d(file);
        EXPECT_TRUE(d.dictionaryRepresentation().empty());
        EXPECT_TRUE(d.lastError());
        // The clock stands at 2023-11-14 22:13:20 UTC.
        auto kept = keptAside(file);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].filename(), "prefs.plist.damaged-20231114T221320Z");
        EXPECT_EQ(zbtest::readFile(kept[0]), c.content);
        EXPECT_TRUE(log.has("is damaged", "kept it as prefs.plist.damaged-20231114T221320Z")) << log.all();

        // Changes are saved again, and the damaged file stays aside.
        EXPECT_TRUE(d.setDouble(0.75, "volume"));
        EXPECT_FALSE(d.lastError());
        EXPECT_DOUBLE_EQ(UserDefaults(file).doubleForKey("volume"), 0.75);
        EXPECT_EQ(zbtest::readFile(kept[0]), c.content);
    }
}

// Whatever keeps the file from being stored (a folder or a pipe at its name,
// a file where the folder it lies in belongs) is kept aside as a damaged file
// is, and the values are stored again.
TEST(UserDefaults, WhatKeepsTheFileFromBeingStoredIsMovedAsideAndStoringWorksAgain) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        const char* blocking;  // what stands in the way, inside the test's folder
        std::function<void(const fs::path&)> make;
        std::string why;  // the reason the log gives
    };
    const Case cases[] = {
        {"a folder at the name", "prefs/prefs.plist",
         [](const fs::path& p) { zbtest::writeFile(p / "inside.txt", "kept with its folder"); }, std::strerror(EISDIR)},
        {"a pipe at the name", "prefs/prefs.plist", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "not a plain file"},
        {"a file where its folder belongs", "prefs",
         [](const fs::path& p) { zbtest::writeFile(p, "kept as it is"); }, std::strerror(ENOTDIR)},
        {"a link loop at the name", "prefs/prefs.plist",
         [](const fs::path& p) { fs::create_symlink(p.filename(), p); }, std::strerror(ELOOP)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zbtest::TempDir dir;
        const fs::path file = dir.path() / "prefs" / "prefs.plist";
        const fs::path blocking = dir.path() / c.blocking;
        fs::create_directories(blocking.parent_path());
        c.make(blocking);
        const fs::file_type kind = fs::symlink_status(blocking).type();
        LogCapture log;

        UserDefaults d(file, dir.path());
        EXPECT_TRUE(d.dictionaryRepresentation().empty());
        auto kept = keptAside(blocking);
        ASSERT_EQ(kept.size(), 1u);
        // The clock stands at 2023-11-14 22:13:20 UTC.
        EXPECT_EQ(kept[0].filename(), blocking.filename().string() + ".damaged-20231114T221320Z");
        EXPECT_EQ(fs::symlink_status(kept[0]).type(), kind);
        if (kind == fs::file_type::directory) {
            EXPECT_EQ(zbtest::readFile(kept[0] / "inside.txt"), "kept with its folder");
        }
        if (kind == fs::file_type::regular) {
            EXPECT_EQ(zbtest::readFile(kept[0]), "kept as it is");
        }
        EXPECT_TRUE(log.has("cannot be read", "kept " + blocking.string() + " as " + kept[0].filename().string()))
            << log.all();
        EXPECT_TRUE(log.has("cannot be read (cannot read " + file.string() + ": " + c.why + ")")) << log.all();

        EXPECT_TRUE(d.setInteger(3, "launches")) << d.lastError()->message;
        EXPECT_EQ(UserDefaults(file).integerForKey("launches"), 3);
        EXPECT_EQ(keptAside(blocking).size(), 1u);
    }
}

// Only what lies below the store's root is ever moved: a file of the user's
// at the root or above it stays as it is, the store starts empty, nothing is
// created and every change fails, saying why.
TEST(UserDefaults, NothingAtOrAboveItsRootIsEverMoved) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        const char* file;
        std::optional<const char*> root;  // none: the store is made over the file alone
        const char* users;                // the user's file in the way
    };
    const Case cases[] = {
        {"the root under a file", "notes.txt/home/Library/Preferences/prefs.plist", "notes.txt/home", "notes.txt"},
        {"the root, written with a slash at its end, under a file", "notes.txt/home/Library/Preferences/prefs.plist",
         "notes.txt/home/", "notes.txt"},
        {"a file at the root's name", "home/Library/Preferences/prefs.plist", "home", "home"},
        {"the file outside its root", "notes.txt/prefs.plist", "home", "notes.txt"},
        {"no root, a file where the file's folder belongs", "prefs/prefs.plist", std::nullopt, "prefs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zbtest::TempDir dir;
        zbtest::writeFile(dir.path() / c.users, "the user's own notes");
        const fs::path file = dir.path() / c.file;
        LogCapture log;

        const auto d = c.root ? std::make_unique<UserDefaults>(file, dir.path() / *c.root)
                              : std::make_unique<UserDefaults>(file);
        EXPECT_TRUE(d->dictionaryRepresentation().empty());
        EXPECT_TRUE(log.has("cannot be read", "starting with defaults")) << log.all();
        EXPECT_FALSE(d->setInteger(3, "launches"));
        EXPECT_TRUE(d->lastError());
        EXPECT_EQ(d->integerForKey("launches"), 3) << "the change stays in memory";

        std::vector<fs::path> entries;
        for (const auto& entry : fs::recursive_directory_iterator(dir.path())) entries.push_back(entry.path());
        EXPECT_EQ(entries, std::vector<fs::path>{dir.path() / c.users});
        EXPECT_TRUE(fs::is_regular_file(dir.path() / c.users));
        EXPECT_EQ(zbtest::readFile(dir.path() / c.users), "the user's own notes");
    }
}

TEST(UserDefaults, DamagedFilesKeptAsideNeverOverwriteEachOther) {
    zbtest::TempDir dir;
    auto file = dir.path() / "prefs.plist";
    for (const char* content : {"first damaged", "second damaged", "third damaged"}) {
        zbtest::writeFile(file, content);
        UserDefaults d(file);  // the same second each time
    }
    auto kept = keptAside(file);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(zbtest::readFile(kept[0]), "first damaged");
    EXPECT_EQ(kept[1].filename(), "prefs.plist.damaged-20231114T221320Z-2");
    EXPECT_EQ(zbtest::readFile(kept[1]), "second damaged");
    EXPECT_EQ(zbtest::readFile(kept[2]), "third damaged");
}

TEST(UserDefaults, UnreadableValueIsLeftOutAndTheOtherPreferencesKept) {
    struct Case {
        const char* name;
        std::string content;
    };
    const Case cases[] = {
        {"deep xml", plistfixture::xmlPreferencesWith("bad", plistfixture::deepXmlArrays(plistfixture::kDeep))},
        {"deep binary", plistfixture::binaryPreferencesWith(
                            "bad", [](Binary& b) { return plistfixture::deepBinaryArrays(b, plistfixture::kDeep); })},
        {"deep inside a dictionary",
         plistfixture::xmlPreferencesWith("bad", "<dict><key>fine</key><true/><key>deep</key>" +
                                                     plistfixture::deepXmlArrays(600) + "</dict>")},
        {"nan", plistfixture::xmlPreferencesWith("bad", "<real>nan</real>")},
        {"infinity", plistfixture::xmlPreferencesWith("bad", "<real>+infinity</real>")},
        {"binary nan", plistfixture::binaryPreferencesWith("bad", [](Binary& b) {
             return b.add(Binary::real(std::numeric_limits<double>::quiet_NaN()));
         })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zbtest::TempDir dir;
        auto file = dir.path() / "prefs.plist";
        zbtest::writeFile(file, c.content);
        LogCapture log;

        UserDefaults d(file);
        EXPECT_EQ(d.dictionaryRepresentation(), (json{{"volume", 0.5}, {"child_mode", true}}));
        EXPECT_TRUE(log.has("left out the value at 'bad")) << log.all();
        auto kept = keptAside(file);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(zbtest::readFile(kept[0]), c.content);
        EXPECT_TRUE(log.has("kept as prefs.plist.damaged-20231114T221320Z")) << log.all();

        // The file holds what could be read, and later changes are saved.
        auto contents = foundation::PropertyList::readFileContents(file);
        ASSERT_TRUE(contents) << contents.error().message;
        EXPECT_EQ(contents->value, (json{{"volume", 0.5}, {"child_mode", true}}));
        EXPECT_TRUE(contents->dropped.empty());
        EXPECT_TRUE(d.setInteger(3, "launches"));
        UserDefaults relaunched(file);
        EXPECT_EQ(relaunched.integerForKey("launches"), 3);
        EXPECT_DOUBLE_EQ(relaunched.doubleForKey("volume"), 0.5);
        EXPECT_TRUE(relaunched.boolForKey("child_mode"));
        EXPECT_EQ(keptAside(file).size(), 1u) << "a sound file is not kept aside again";
    }
}
