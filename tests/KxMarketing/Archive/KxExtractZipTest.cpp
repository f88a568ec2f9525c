/*
 * Runs zip extraction jobs on a worker thread and checks what they leave on disk and report on the
 * main thread. A test writes a zip, makes a job with a result block and serves the main run loop
 * until the worker has let go of the job. Results collect in one list, where an empty error means
 * success. The tests tell apart failure with code 2 for unusable archives, code 1 for obstacles
 * already in the destination, and a separate error for leaving the foreground. Apart from that
 * suspension, where the zip is kept, the tests that look for it afterwards expect it to be gone.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "KxMarketing/Archive/KxExtractZip.h"
#include "support/ArchiveFixtures.h"
#include "platform/foundation/AppLifecycle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using fixtures::Entry;
using foundation::NotificationCenter;
using foundation::RunLoop;

namespace {

// The zip lies beside `Caches` and not inside the destination, so listing the destination shows
// extracted files only. The destination does not exist at first, which leaves the job to create
// it.
class KxExtractZipTest : public testing::Test {
protected:
    fs::path zip() const { return dir.path() / "news.zip"; }
    fs::path dest() const { return dir.path() / "Caches" / "news"; }

    // Starts the job and serves the main loop until the worker has ended
    // and every call it handed to the main thread has run.
    void run(const std::shared_ptr<KxExtractZip>& job, const std::function<void()>& afterStart = nullptr) {
        job->startExtracting();
        if (afterStart) afterStart();
        // The worker holds a reference to the job while it runs, so a count of 1 means that only
        // the caller's pointer is left. A test must not keep a second copy, or the count never
        // gets down to 1 and the wait fails after 60 s.
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return job.use_count() == 1; }, 60.0));
        // The worker may have handed its last calls to the main thread just before it let go, so
        // these still have to run before the results are read.
        RunLoop::main().runUntilIdle();
    }

    // Every call of the block adds one entry to `results`, so its size shows whether the block ran
    // once, twice or not at all. A null item turns progress notifications off.
    std::shared_ptr<KxExtractZip> makeJob(const void* item = nullptr) {
        return KxExtractZip::initWithZIPPath(zip(), dest(),
                                             [this](const foundation::OptError& error) { results.push_back(error); },
                                             item);
    }

    zbtest::TempDir dir;
    std::vector<foundation::OptError> results;
};

TEST_F(KxExtractZipTest, UnpacksFoldersAndFilesThenDeletesTheZip) {
    // There is no entry for `pages/img/`, so the job has to make that folder for the logo itself.
    // `top.txt` is empty and must still appear as a file.
    fixtures::writeZip(zip(), {{"pages/", "", Entry::Folder},
                               {"pages/index.html", "<html>news</html>"},
                               {"pages/img/logo.png", std::string(100000, 'p')},
                               {"top.txt", ""}});
    run(makeJob());

    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].has_value());
    EXPECT_EQ(zbtest::readFile(dest() / "pages" / "index.html"), "<html>news</html>");
    EXPECT_EQ(zbtest::readFile(dest() / "pages" / "img" / "logo.png"), std::string(100000, 'p'));
    EXPECT_TRUE(fs::exists(dest() / "top.txt"));
    EXPECT_FALSE(fs::exists(zip()));
}

// An archive without entries is valid: it reports success and is deleted like any other.
TEST_F(KxExtractZipTest, AnEmptyZipSucceeds) {
    fixtures::writeZip(zip(), {});
    run(makeJob());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].has_value()) << results[0]->message;
    EXPECT_FALSE(fs::exists(zip()));
}

TEST_F(KxExtractZipTest, ReplacesAnExistingFile) {
    zbtest::writeFile(dest() / "index.html", "old page");
    fixtures::writeZip(zip(), {{"index.html", "new"}});
    run(makeJob());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].has_value());
    EXPECT_EQ(zbtest::readFile(dest() / "index.html"), "new");
}

TEST_F(KxExtractZipTest, MissingOrDamagedZipsFailWithCodeTwoAndAreDeleted) {
    fixtures::writeZip(zip(), {{"index.html", std::string(50000, 'a') + "tail"}});
    std::string good = zbtest::readFile(zip());
    std::string badData = good;
    // Damage the compressed data of the one entry (after its 30 + 10 byte header).
    for (size_t i = 45; i < 60 && i < badData.size(); ++i) badData[i] = static_cast<char>(badData[i] ^ 0xff);

    struct Case {
        const char* label;
        std::optional<std::string> content;
    };
    // A zip keeps its central directory at the end, so the first half alone has lost it. The
    // damaged copy still has an intact directory and fails only when the data is unpacked. All
    // four cases must end in the same error, including the one without a file to delete.
    const Case cases[] = {
        {"missing", std::nullopt},
        {"not a zip", std::string("just some text")},
        {"truncated", good.substr(0, good.size() / 2)},
        {"damaged data", badData},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        results.clear();
        // Removing a file that is not there is no error, so this also works for the first case and
        // after a job has deleted its zip.
        fs::remove(zip());
        if (c.content) zbtest::writeFile(zip(), *c.content);
        run(makeJob());
        ASSERT_EQ(results.size(), 1u);
        ASSERT_TRUE(results[0].has_value());
        EXPECT_EQ(results[0]->domain, "com.vandrel.extract");
        EXPECT_EQ(results[0]->code, 2);
        EXPECT_FALSE(fs::exists(zip()));
    }
}

// The declared size and checksum are varied separately, so that each has to be checked by itself.
// With `size + 100` and the right CRC only the size can reveal the fault, and with the right size
// and `crc ^ 1` only the checksum can. The first two cases are the controls that must succeed.
TEST_F(KxExtractZipTest, AnEntryWhoseDataDoesNotMatchItsSizeOrCrcFailsAndLeavesTheOldFile) {
    std::string page;
    for (int i = 0; i < 400; ++i) page += "<p>line " + std::to_string(i) + "</p>\n";
    const std::uint32_t crc = fixtures::crc32Of(page);
    const std::uint64_t size = page.size();
    struct Case {
        const char* label;
        std::uint64_t declaredSize;
        std::uint32_t declaredCrc;
        bool deflated;
        bool good;
    };
    const Case cases[] = {
        {"deflated, size and CRC right", size, crc, true, true},
        {"stored, size and CRC right", size, crc, false, true},
        {"deflated, larger size, wrong CRC", size + 100, crc ^ 1, true, false},
        {"deflated, larger size", size + 100, crc, true, false},
        {"stored, larger size, wrong CRC", size + 100, crc ^ 1, false, false},
        {"stored, larger size", size + 100, crc, false, false},
        {"deflated, wrong CRC", size, crc ^ 1, true, false},
        {"deflated, smaller size", size - 100, crc, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        results.clear();
        fs::remove_all(dest());
        // An older file waits under the entry's name. It may be replaced only after the new data
        // has passed both checks, so a failed case must still find "old page".
        zbtest::writeFile(dest() / "index.html", "old page");
        fixtures::writeZipDeclaring(zip(), "index.html", page, c.declaredSize, c.declaredCrc, c.deflated);
        run(makeJob());
        ASSERT_EQ(results.size(), 1u);
        // Holds for success and failure alike: no partial or temporary file may stay beside the
        // page.
        EXPECT_EQ(fixtures::listFiles(dest()), std::vector<std::string>{"index.html"});
        if (c.good) {
            EXPECT_FALSE(results[0].has_value()) << results[0]->message;
            EXPECT_EQ(zbtest::readFile(dest() / "index.html"), page);
        } else {
            ASSERT_TRUE(results[0].has_value());
            EXPECT_EQ(results[0]->domain, "com.vandrel.extract");
            EXPECT_EQ(results[0]->code, 2);
            EXPECT_EQ(zbtest::readFile(dest() / "index.html"), "old page");
        }
    }
}

TEST_F(KxExtractZipTest, LeavingTheForegroundFailsOnceWithAppSuspendedAndKeepsTheZip) {
    for (const char* name : {foundation::AppLifecycle::kDidEnterBackgroundNotification,
                             foundation::AppLifecycle::kWillTerminateNotification}) {
        SCOPED_TRACE(name);
        results.clear();
        fixtures::writeZip(zip(), fixtures::numberedFiles(300));
        // Both posts come right after the start, before the main loop is served. The second must
        // not lead to a second call of the block.
        run(makeJob(), [&] {
            NotificationCenter::defaultCenter().post(name);
            NotificationCenter::defaultCenter().post(name);
        });
        ASSERT_EQ(results.size(), 1u);
        ASSERT_TRUE(results[0].has_value());
        EXPECT_EQ(results[0]->domain, "App suspended.");
        EXPECT_EQ(results[0]->code, 77000);
        // Unlike a damaged archive, an interrupted one stays on disk and can be unpacked again.
        EXPECT_TRUE(fs::exists(zip()));
        // How far the worker got before it stopped is a matter of timing, so anything from 0 to
        // 300 files is accepted.
        EXPECT_LE(fixtures::listFiles(dest()).size(), 300u);
    }
}

TEST_F(KxExtractZipTest, CancelAndLockDeletesTheZipWithoutCallingTheBlock) {
    fixtures::writeZip(zip(), fixtures::numberedFiles(20));
    auto job = makeJob();
    // The flag is set before the start, so the worker finds it at once: no file is written, the
    // block stays silent and the zip is still removed.
    job->setCancelAndLock(true);
    run(job);
    EXPECT_TRUE(results.empty());
    EXPECT_FALSE(fs::exists(zip()));
    EXPECT_TRUE(fixtures::listFiles(dest()).empty());
}

// The names are judged before the first write, so one bad entry rejects the whole archive. This is
// seen from three places that must stay empty: the outside folder, the spot right above the
// destination and `ok.txt` within it.
TEST_F(KxExtractZipTest, EntriesLeavingTheDestinationAreRefusedBeforeAnythingIsWritten) {
    const fs::path outside = dir.path() / "outside";
    fs::create_directories(outside);
    for (const auto& c : fixtures::escapingCases(outside)) {
        SCOPED_TRACE(c.label);
        results.clear();
        fs::remove_all(dest());
        fixtures::writeZip(zip(), c.entries);
        run(makeJob());
        ASSERT_EQ(results.size(), 1u);
        ASSERT_TRUE(results[0].has_value());
        EXPECT_EQ(results[0]->domain, "com.vandrel.extract");
        EXPECT_EQ(results[0]->code, 2);
        EXPECT_TRUE(fixtures::listFiles(outside).empty());
        EXPECT_FALSE(fs::exists(dir.path() / "Caches" / "x"));
        EXPECT_FALSE(fs::exists(dest() / "ok.txt"));
    }
}

TEST_F(KxExtractZipTest, LinksStayingInsideAreWrittenAsPlainFiles) {
    // A zip stores a link's target as the entry's data. Written as a plain file, `lnk` therefore
    // contains the text "target.txt" and not the "t" of the file it names.
    fixtures::writeZip(zip(), {{"a/target.txt", "t"}, {"a/lnk", "target.txt", Entry::Link}});
    run(makeJob());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].has_value());
    EXPECT_FALSE(fs::is_symlink(dest() / "a" / "lnk"));
    EXPECT_EQ(zbtest::readFile(dest() / "a" / "lnk"), "target.txt");
}

// Replacing an existing file is allowed, but an existing folder must not be removed to make room
// for a file. The job fails with code 1, and the nested clip is listed as well to show that
// nothing below the folder was touched.
TEST_F(KxExtractZipTest, AnEntryNamedLikeAnExistingFolderLeavesTheFolderWhole) {
    zbtest::writeFile(dest() / "videos" / "clip1.mp4", "clip");
    zbtest::writeFile(dest() / "videos" / "deep" / "clip2.mp4", "clip");
    fixtures::writeZip(zip(), {{"videos", "a file named like the folder"}});
    run(makeJob());
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0].has_value());
    EXPECT_EQ(results[0]->code, 1);
    EXPECT_EQ(fixtures::listFiles(dest() / "videos"),
              (std::vector<std::string>{"clip1.mp4", "deep/clip2.mp4"}));
}

// The entry's name is harmless here, as the way out is a link that was on disk before the job. It
// is found only when the folder is resolved, which gives code 1, where an escaping name gives code
// 2.
TEST_F(KxExtractZipTest, ALinkAlreadyInTheDestinationIsNotFollowedOutside) {
    const fs::path outside = dir.path() / "outside";
    fs::create_directories(outside);
    fs::create_directories(dest());
    fs::create_directory_symlink(outside, dest() / "pages");
    fixtures::writeZip(zip(), {{"pages/index.html", "escaped"}});
    run(makeJob());
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0].has_value());
    EXPECT_EQ(results[0]->code, 1);
    EXPECT_TRUE(fixtures::listFiles(outside).empty());
}

TEST_F(KxExtractZipTest, ProgressIsPostedWithTheItemInSteps) {
    fixtures::writeZip(zip(), fixtures::numberedFiles(100));
    // Only the address matters: it identifies the sender, and the observer below is registered for
    // that sender alone.
    int item = 0;
    std::vector<double> progress;
    foundation::ObserverToken token = NotificationCenter::defaultCenter().addObserver(
        KxExtractZip::kProgressNotification, &item, [&](const foundation::Notification& n) {
            EXPECT_TRUE(foundation::isMainThread());
            progress.push_back(n.userInfo.at(KxExtractZip::kProgressKey).get<double>());
        });
    run(makeJob(&item));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].has_value());
    ASSERT_FALSE(progress.empty());
    double last = 0.0;
    for (double p : progress) {
        // `last` starts at 0, so even the first post must have advanced by 0.05. The tiny
        // allowance absorbs rounding, since a step of exactly 0.05 may come out slightly smaller.
        EXPECT_GE(p - last, 0.05 - 1e-6);
        EXPECT_LT(p, 1.0);
        last = p;
    }
    // Together with the check against 1.0 this puts the last post between 0.94 and 1.0. The end
    // itself is reported by the block, not by a notification.
    EXPECT_NEAR(last, 0.99, 0.05);
}

TEST_F(KxExtractZipTest, NoItemNoProgressNotification) {
    fixtures::writeZip(zip(), fixtures::numberedFiles(40));
    int posted = 0;
    // A null sender is given, so the observer is not tied to one item.
    foundation::ObserverToken token = NotificationCenter::defaultCenter().addObserver(
        KxExtractZip::kProgressNotification, nullptr, [&](const foundation::Notification&) { ++posted; });
    auto job = makeJob();
    run(job);
    EXPECT_EQ(posted, 0);
    // Progress is still counted without an item, only not posted. The job is kept in a local
    // variable so that it can be asked after the run.
    EXPECT_GT(job->getProgress(), 0.9f);
}

// With a staging path set, files are unpacked there first and then moved. The move merges into the
// destination, so `kept.txt` survives, while `leftover.txt` from an earlier use of the staging
// folder must not come along. Afterwards the folder is gone and the job's path is cleared.
TEST_F(KxExtractZipTest, AStagingFolderIsMovedIntoTheDestination) {
    zbtest::writeFile(dest() / "kept.txt", "kept");
    fixtures::writeZip(zip(), {{"a/b.txt", "bee"}, {"c.txt", "sea"}});
    auto job = makeJob();
    const fs::path staging = dir.path() / "staging";
    zbtest::writeFile(staging / "leftover.txt", "old");
    job->setTmpPath(staging);
    run(job);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].has_value());
    EXPECT_EQ(fixtures::listFiles(dest()), (std::vector<std::string>{"a/b.txt", "c.txt", "kept.txt"}));
    EXPECT_FALSE(fs::exists(staging));
    EXPECT_TRUE(job->tmpPath().empty());
}

}  // namespace
