/*
 * Checks general app helpers: duration texts, time zone offset, device and bundle queries, paths,
 * JSON text, the skip-backup flag and folder migration between documents and caches. The tests
 * steer their surroundings through the TZ variable, the test clock, the selected device profile,
 * the bundle info and a replaceable rename function. The migration tests share a fixture that
 * fills both folders, so each test can check that either everything moved or nothing did.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>

#include "platform/foundation/Files.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DeviceProfile.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using foundation::AppHome;
using nlohmann::json;

namespace {

// Sets TZ for one test and restores it after.
class ScopedTimeZone {
public:
    // The old value is copied into a string first, because setenv may invalidate the pointer that
    // getenv returned. tzset makes the C library read the new zone.
    explicit ScopedTimeZone(const char* tz) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    // A variable that was not set before is removed again, since an empty TZ is not the same as
    // none.
    ~ScopedTimeZone() {
        if (old_)
            ::setenv("TZ", old_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> old_;
};

// Renames fail with `err` while `shouldFail` says so; removed on destruction.
class RenameFault {
public:
    // The replacement follows the hook's convention of returning 0 for success or an errno value.
    // Renames that are not meant to fail go to the real std::rename.
    RenameFault(std::function<bool(const fs::path&, const fs::path&)> shouldFail, int err) {
        foundation::setRenameFunctionForTesting([shouldFail, err](const fs::path& from, const fs::path& to) {
            if (shouldFail(from, to)) return err;
            return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
        });
    }
    ~RenameFault() { foundation::setRenameFunctionForTesting(nullptr); }
};

// Compares the paths as text, so the root itself counts as under the root.
bool under(const fs::path& p, const fs::path& root) {
    auto s = p.string(), r = root.string();
    return s.compare(0, r.size(), r) == 0;
}

// Whether the home's file system keeps user extended attributes.
bool xattrsSupported() {
    auto probe = AppHome::tmp() / "xattr-probe";
    zbtest::writeFile(probe, "x");
    const char v = 1;
    // Uses an attribute name of its own, so the answer depends on the file system and not on the
    // code being tested.
    bool ok = ::setxattr(probe.c_str(), "user.zbtest", &v, 1, 0) == 0;
    fs::remove(probe);
    return ok;
}

bool isFlagged(const fs::path& p) {
    char value = 0;
    // The flag is a single byte with value 1. A missing attribute makes getxattr return -1, and so
    // does a longer value, which does not fit the one-byte buffer.
    return ::getxattr(p.c_str(), KxUtils::kSkipBackupAttribute, &value, 1) == 1 && value == 1;
}

// Counts direct entries only and does not descend into subfolders.
size_t entryCount(const fs::path& dir) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

}  // namespace

// The result is rounded, not cut: 2.0006 s is 2000.6 ms and gives "2001". The half in 0.0125 s,
// 12.5 ms, goes down to "12".
TEST(KxUtils, DurationsAreMillisecondsWithoutDecimals) {
    const std::pair<double, const char*> cases[] = {
        {2.0006, "2001"}, {1.5, "1500"}, {0.0004, "0"}, {0.0, "0"}, {86400.0, "86400000"}, {0.0125, "12"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(KxUtils::getDurationStringInMs(seconds), text) << seconds;
}

TEST(KxUtils, TimeZoneOffsetLeavesOutDaylightSaving) {
    const foundation::Date summer = 1688169600.0;  // 2023-07-01
    const foundation::Date winter = 1700000000.0;  // 2023-11-14
    struct Case {
        const char* tz;
        foundation::Date when;
        int offset;
    };
    // POSIX zone texts count hours west of Greenwich, so "CET-1" is one hour east, or 3600
    // seconds, and "EST5" is -18000. "IST-5:30" gives 5 * 3600 + 1800 = 19800. With daylight
    // saving the first summer case would be 7200.
    const Case cases[] = {
        {"CET-1CEST,M3.5.0,M10.5.0/3", summer, 3600},
        {"CET-1CEST,M3.5.0,M10.5.0/3", winter, 3600},
        {"EST5EDT,M3.2.0,M11.1.0", summer, -18000},
        {"UTC0", summer, 0},
        {"IST-5:30", winter, 19800},
    };
    for (const auto& c : cases) {
        ScopedTimeZone zone(c.tz);
        // The zone and the clock must both be set before the call, as the summer cases need a date
        // on which daylight saving applies.
        foundation::Clock::setNow(c.when);
        EXPECT_EQ(KxUtils::getTimeZoneOffsetNumber(), c.offset) << c.tz << " at " << c.when;
    }
}

TEST(KxUtils, MultitaskingFollowsDeviceAndExitsOnSuspend) {
    struct Case {
        bool deviceMultitasks;
        json exitsOnSuspend;  // null: key missing
        bool expected;
    };
    // The app multitasks when the device does and the key is not true. The number 1 counts as
    // true, but the text "YES" does not, and a missing key counts as false.
    const Case cases[] = {
        {true, nullptr, true}, {true, false, true}, {true, true, false}, {true, 1, false},
        {true, 0, true},       {true, "YES", true}, {false, nullptr, false},
    };
    for (const auto& c : cases) {
        auto profile = foundation::DeviceProfile::preset("iphone-retina");
        profile.multitaskingSupported = c.deviceMultitasks;
        foundation::DeviceProfile::select(profile);
        json info = foundation::Bundle::main().info();
        // Removes the key left by the previous case, so that a null entry really tests a missing
        // key.
        info.erase("UIApplicationExitsOnSuspend");
        if (!c.exitsOnSuspend.is_null()) info["UIApplicationExitsOnSuspend"] = c.exitsOnSuspend;
        foundation::Bundle::main().setInfo(info);
        EXPECT_EQ(KxUtils::isMultitaskingApp(), c.expected) << c.exitsOnSuspend << " " << c.deviceMultitasks;
    }
}

TEST(KxUtils, RetinaDisplayNeedsScaleTwoAndDisplayLinks) {
    auto profile = foundation::DeviceProfile::preset("iphone-retina");
    foundation::DeviceProfile::select(profile);
    EXPECT_TRUE(KxUtils::isRetinaDisplay());
    // The scale must be 2 exactly, so a sharper display with scale 3 does not count.
    profile.scale = 3.0;
    foundation::DeviceProfile::select(profile);
    EXPECT_FALSE(KxUtils::isRetinaDisplay());
    profile.scale = 2.0;
    // The scale is back at 2 here, so only the missing display links can turn the answer to false.
    profile.supportsDisplayLinks = false;
    foundation::DeviceProfile::select(profile);
    EXPECT_FALSE(KxUtils::isRetinaDisplay());
    foundation::DeviceProfile::select(foundation::DeviceProfile::preset("iphone-low"));
    EXPECT_FALSE(KxUtils::isRetinaDisplay());
}

TEST(KxUtils, PathsAndBundle) {
    EXPECT_EQ(KxUtils::documentsPath("Grid2.json"), (AppHome::documents() / "Grid2.json").string());
    EXPECT_EQ(KxUtils::cachesPath("GridCache"), (AppHome::caches() / "GridCache").string());
    EXPECT_EQ(KxUtils::tempPath("Extract7z"), (AppHome::tmp() / "Extract7z").string());
    EXPECT_EQ(KxUtils::getBundleID(), "com.vandrel.zibbo");
}

TEST(KxUtils, JsonStringOnlyForListsAndDictionariesOfJsonValues) {
    EXPECT_EQ(KxUtils::jsonStringWithObject(json{{"a", 1}, {"b", json::array({true, nullptr, "x"})}}),
              "{\"a\":1,\"b\":[true,null,\"x\"]}");
    EXPECT_EQ(KxUtils::jsonStringWithObject(json::array()), "[]");
    // A bare null or text is refused because the top level must be a list or a dictionary. In the
    // next two cases the container is fine but a value inside it has no JSON form.
    EXPECT_FALSE(KxUtils::jsonStringWithObject(nullptr));
    EXPECT_FALSE(KxUtils::jsonStringWithObject("text"));
    EXPECT_FALSE(KxUtils::jsonStringWithObject(json{{"d", json::binary({1})}}));
    // By default nlohmann's dump throws on invalid UTF-8. The helper must give an empty result
    // instead of letting that out.
    EXPECT_FALSE(KxUtils::jsonStringWithObject(json::array({std::string("\xFF")})));
}

TEST(KxUtils, JailBreakProbeStopsAtAnExistingPath) {
    EXPECT_EQ(KxUtils::jailBreakProbePaths().size(), 6u);
    auto file = AppHome::tmp() / "marker";
    zbtest::writeFile(file, "x");
    EXPECT_TRUE(KxUtils::anyPathExists({"/no/such/path", file.string()}));
    EXPECT_FALSE(KxUtils::anyPathExists({"/no/such/path", (AppHome::tmp() / "other").string()}));
    // The answer depends on the machine running the test, so only its stability between two calls
    // is checked.
    EXPECT_EQ(KxUtils::isJailBroken(), KxUtils::isJailBroken());
}

TEST(KxUtils, MoveDirectoryContentMovesEveryItemOrStopsAtTheFirstClash) {
    auto src = AppHome::tmp() / "staging";
    auto dst = AppHome::documents() / "out";
    zbtest::writeFile(src / "a.txt", "a");
    zbtest::writeFile(src / "sub" / "b.txt", "b");
    fs::create_directories(dst);
    EXPECT_TRUE(KxUtils::moveDirectoryContentOfPath(src.string(), dst.string()));
    EXPECT_EQ(zbtest::readFile(dst / "a.txt"), "a");
    EXPECT_EQ(zbtest::readFile(dst / "sub" / "b.txt"), "b");
    // The source folder itself stays, emptied.
    EXPECT_EQ(entryCount(src), 0u);

    EXPECT_TRUE(KxUtils::moveDirectoryContentOfPath(src.string(), dst.string()));  // empty folder
    EXPECT_FALSE(KxUtils::moveDirectoryContentOfPath((src / "missing").string(), dst.string()));

    zbtest::writeFile(src / "a.txt", "new");
    // An existing target file is never overwritten: the move fails and both versions keep their
    // content.
    EXPECT_FALSE(KxUtils::moveDirectoryContentOfPath(src.string(), dst.string()));
    EXPECT_EQ(zbtest::readFile(dst / "a.txt"), "a");
    EXPECT_EQ(zbtest::readFile(src / "a.txt"), "new");
}

TEST(KxUtils, SkipBackupFlagIsAnExtendedAttribute) {
    auto file = AppHome::documents() / "flagged.txt";
    zbtest::writeFile(file, "x");
    EXPECT_FALSE(KxUtils::addSkipBackupAttributeToItemAtPath((AppHome::documents() / "missing").string()));
    // Only file URLs name something that can be flagged.
    EXPECT_FALSE(KxUtils::addSkipBackupAttributeToItemAtURL("http://example.com/flagged.txt"));
    if (!xattrsSupported()) {
        // Where the attribute cannot be stored, the call must report failure. The remaining checks
        // need the attribute and are skipped.
        EXPECT_FALSE(KxUtils::addSkipBackupAttributeToItemAtPath(file.string()));
        GTEST_SKIP() << "the temp file system keeps no user extended attributes";
    }
    EXPECT_TRUE(KxUtils::addSkipBackupAttributeToItemAtPath(file.string()));
    EXPECT_TRUE(isFlagged(file));

    auto spaced = AppHome::documents() / "a b.txt";
    zbtest::writeFile(spaced, "x");
    // The escape in the URL has to be decoded, since the file on disk is named "a b.txt".
    EXPECT_TRUE(KxUtils::addSkipBackupAttributeToItemAtURL("file://" + (AppHome::documents() / "a%20b.txt").string()));
    EXPECT_TRUE(isFlagged(spaced));
}

class KxUtilsMigration : public testing::Test {
protected:
    // Both folders carry the same name but hold different files, so a replaced target can be told
    // from a merged one. The nested file shows whether subfolders come along.
    void SetUp() override {
        docs = AppHome::documents() / "YoutubeThumbPreview";
        caches = AppHome::caches() / "YoutubeThumbPreview";
        zbtest::writeFile(docs / "new.jpg", "new");
        zbtest::writeFile(docs / "sub" / "deep.jpg", "deep");
        zbtest::writeFile(caches / "old.jpg", "old");
    }
    void expectUntouched() {
        EXPECT_EQ(zbtest::readFile(docs / "new.jpg"), "new");
        EXPECT_EQ(zbtest::readFile(docs / "sub" / "deep.jpg"), "deep");
        EXPECT_EQ(zbtest::readFile(caches / "old.jpg"), "old");
        EXPECT_FALSE(fs::exists(caches / "new.jpg"));
        // No staging leftovers beside the target.
        EXPECT_EQ(entryCount(AppHome::caches()), 1u);
    }
    void expectMigrated() {
        EXPECT_FALSE(fs::exists(docs));
        EXPECT_EQ(zbtest::readFile(caches / "new.jpg"), "new");
        EXPECT_EQ(zbtest::readFile(caches / "sub" / "deep.jpg"), "deep");
        // The old content must be gone, because the migration replaces the target and does not
        // merge into it.
        EXPECT_FALSE(fs::exists(caches / "old.jpg"));
        EXPECT_EQ(entryCount(AppHome::caches()), 1u);
        if (xattrsSupported()) {
            EXPECT_TRUE(isFlagged(caches));
        }
    }
    fs::path docs, caches;
};

TEST_F(KxUtilsMigration, ReplacesTheTargetAndFlagsIt) {
    KxUtils::migrateToCachesAndFlagDoNotBackup("YoutubeThumbPreview");
    expectMigrated();
}

TEST_F(KxUtilsMigration, CopiesAcrossFileSystems) {
    // Renames out of documents fail with EXDEV, the error for a move between file systems, so the
    // content has to be copied. Renames inside caches still work, which lets the finished copy
    // take its place.
    RenameFault crossDevice([&](const fs::path& from, const fs::path&) { return under(from, AppHome::documents()); },
                            EXDEV);
    KxUtils::migrateToCachesAndFlagDoNotBackup("YoutubeThumbPreview");
    expectMigrated();
}

TEST_F(KxUtilsMigration, FailedCopyKeepsBothFolders) {
    // The pipe makes the copy fail, so neither the source nor the old target may have been removed
    // by then.
    ASSERT_EQ(::mkfifo((docs / "pipe").c_str(), 0600), 0);  // cannot be copied
    RenameFault crossDevice([&](const fs::path& from, const fs::path&) { return under(from, AppHome::documents()); },
                            EXDEV);
    KxUtils::migrateToCachesAndFlagDoNotBackup("YoutubeThumbPreview");
    expectUntouched();
    EXPECT_TRUE(fs::is_fifo(docs / "pipe"));
}

TEST_F(KxUtilsMigration, FailedSwapRestoresBothFolders) {
    // The new content cannot be renamed into the target's place.
    RenameFault swapFails(
        [&](const fs::path& from, const fs::path& to) {
            // Matches only the step that puts the staged folder in the target's place. Other
            // renames still work, including one that returns the old content to the same path.
            return to == caches && from.filename().string().find(".incoming-") != std::string::npos;
        },
        EIO);
    KxUtils::migrateToCachesAndFlagDoNotBackup("YoutubeThumbPreview");
    expectUntouched();
}

TEST_F(KxUtilsMigration, MissingSourceCreatesTheTargetAndTheReverseMoveWorks) {
    // This direction treats documents as the target, so the cached file replaces everything the
    // fixture put there.
    KxUtils::migrateToDocumentsAndFlagDoNotBackup("YoutubeThumbPreview");
    EXPECT_FALSE(fs::exists(caches));
    EXPECT_EQ(zbtest::readFile(docs / "old.jpg"), "old");
    EXPECT_FALSE(fs::exists(docs / "new.jpg"));

    // "Fresh" exists on neither side, and an empty target folder is created.
    KxUtils::migrateToCachesAndFlagDoNotBackup("Fresh");
    EXPECT_TRUE(fs::is_directory(AppHome::caches() / "Fresh"));
    EXPECT_FALSE(fs::exists(AppHome::documents() / "Fresh"));

    // Names are single folder names: nothing else moves.
    KxUtils::migrateToCachesAndFlagDoNotBackup("");
    KxUtils::migrateToCachesAndFlagDoNotBackup("..");
    EXPECT_TRUE(fs::exists(docs / "old.jpg"));
}
