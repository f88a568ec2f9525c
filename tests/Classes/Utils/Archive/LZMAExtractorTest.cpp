/*
 * Runs the 7z extractor on archives written into a fresh temporary folder and checks the answer,
 * the files left on disk, the log and the notifications. Notifications arrive through the main run
 * loop, so tests run it until idle before they look at what the recorder collected. The log sink
 * and the rename function are replaced for the whole process and must be put back before a test
 * ends. Failure tests look at the temporary and final folders as well as at the code, since a
 * failed extraction must not harm what was there.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>

#include "Classes/Utils/Archive/LZMAExtractor.h"
#include "platform/foundation/Files.h"
#include "support/ArchiveFixtures.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using fixtures::Entry;
using foundation::NotificationCenter;
using foundation::RunLoop;

namespace {

// The extraction's answer as its result code: 0, or the failure's code.
int codeOf(const foundation::ErrorOr<void>& answer) {
    return answer.isError() ? static_cast<int>(answer.error().code) : 0;
}

// Every 7z notification in the order the main loop delivered it.
class Recorder {
public:
    // The observers write through the captured this, so a recorder must stay where it was built.
    Recorder() {
        for (const char* name : {LZMAExtractor::kNotificationStart, LZMAExtractor::kNotificationProgress,
                                 LZMAExtractor::kNotificationDone, LZMAExtractor::kNotificationFailed}) {
            tokens_.push_back(NotificationCenter::defaultCenter().addObserver(
                name, nullptr, [this](const foundation::Notification& n) {
                    names.push_back(n.name);
                    // Progress values are collected apart from the names; at() makes a report that
                    // lacks its value an error instead of a silent 0.
                    if (n.name == LZMAExtractor::kNotificationProgress)
                        progress.push_back(n.userInfo.at(LZMAExtractor::kProgressKey).get<double>());
                }));
        }
    }
    bool saw(const std::string& name) const { return std::find(names.begin(), names.end(), name) != names.end(); }

    std::vector<std::string> names;
    std::vector<double> progress;

private:
    std::vector<foundation::ObserverToken> tokens_;
};

// The log's lines while it lives.
class LogLines {
public:
    LogLines() {
        foundation::Log::setSink([this](const std::string& line) { lines.push_back(line); });
    }
    // The sink points into this object, so it is taken out before lines is destroyed.
    ~LogLines() { foundation::Log::setSink(nullptr); }
    bool has(const std::string& text) const {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
    std::string all() const {
        std::string text;
        for (const auto& l : lines) text += l + "\n";
        return text;
    }

    std::vector<std::string> lines;
};

// GoogleTest builds a new fixture for each test, so each starts with an empty folder. The three
// paths are only names: nothing exists there until a test or the extractor makes it, which is what
// the checks for an absent final folder rely on.
class LZMAExtractorTest : public testing::Test {
protected:
    fs::path archive() const { return dir.path() / "AnimationsZibbo.7z"; }
    fs::path tmp() const { return dir.path() / "tmp" / "Extract7z"; }
    fs::path final() const { return dir.path() / "Documents" / "Animations"; }

    zbtest::TempDir dir;
    Recorder recorder;
    LogLines log;
};

TEST_F(LZMAExtractorTest, ExtractsIntoTheFinalFolderWithProgressStartingAtTheSixthEntry) {
    auto entries = fixtures::numberedFiles(100);
    fixtures::write7z(archive(), entries);

    EXPECT_EQ(codeOf(LZMAExtractor::extract7zArchiveTmpDir(archive(), tmp(), final())), 0);
    RunLoop::main().runUntilIdle();

    for (const auto& e : entries) EXPECT_EQ(zbtest::readFile(final() / e.name), e.content) << e.name;
    // The temporary folder must be gone after a success, not left behind as a second copy.
    EXPECT_FALSE(fs::exists(tmp()));

    ASSERT_FALSE(recorder.names.empty());
    EXPECT_EQ(recorder.names.front(), LZMAExtractor::kNotificationStart);
    EXPECT_EQ(recorder.names.back(), LZMAExtractor::kNotificationDone);
    EXPECT_FALSE(recorder.saw(LZMAExtractor::kNotificationFailed));

    // 0.05 is not more than 0.05: the first report is entry 6 of 100.
    ASSERT_FALSE(recorder.progress.empty());
    EXPECT_NEAR(recorder.progress.front(), 0.06, 1e-6);
    double last = 0.0;
    for (double p : recorder.progress) {
        EXPECT_GT(p, 0.0);
        // Entry 100 of 100 would be 1.0, which must not be reported as progress: the end is told
        // by the done notification.
        EXPECT_LT(p, 1.0);
        // Reports must lie more than 0.05 apart; the 1e-6 allows for rounding in steps such as
        // 0.06 to 0.11.
        EXPECT_GT(p - last, 0.05 - 1e-6);
        last = p;
    }
    // Makes sure the reports went on to the end and did not stop after the first few.
    EXPECT_GT(last, 0.9);
}

TEST_F(LZMAExtractorTest, MissingArchiveAnswersThreeAfterStartWithoutDoneOrFailed) {
    EXPECT_EQ(codeOf(LZMAExtractor::extract7zArchiveTmpDir(dir.path() / "missing.7z", tmp(), final())), 3);
    RunLoop::main().runUntilIdle();

    EXPECT_TRUE(log.has("ERROR: can not open input file")) << log.all();
    // Comparing the whole list rules out progress, done and failed at once; the failure reaches
    // the caller through the answer alone.
    EXPECT_EQ(recorder.names, std::vector<std::string>{LZMAExtractor::kNotificationStart});
    EXPECT_FALSE(fs::exists(final()));
}

// Plants three kinds of older files: one in the final folder that the archive lacks, one there
// with the name of an entry, and one in the temporary folder.
TEST_F(LZMAExtractorTest, ReplacesAnOlderFinalFolderWholeAndDropsLeftoversOfTheTemporaryFolder) {
    zbtest::writeFile(final() / "old" / "stale.txt", "old");
    zbtest::writeFile(final() / "frames" / "frame0000.txt", "old frame");
    zbtest::writeFile(tmp() / "leftover.txt", "from an earlier attempt");
    auto entries = fixtures::numberedFiles(3);
    fixtures::write7z(archive(), entries);

    EXPECT_EQ(codeOf(LZMAExtractor::extract7zArchiveTmpDir(archive(), tmp(), final())), 0);

    // The exact list shows that the folder was replaced and not merged: a merge would keep
    // old/stale.txt, and a temporary folder not emptied first would bring leftover.txt along.
    EXPECT_EQ(fixtures::listFiles(final()),
              (std::vector<std::string>{"frames/frame0000.txt", "frames/frame0001.txt", "frames/frame0002.txt"}));
    EXPECT_EQ(zbtest::readFile(final() / "frames" / "frame0000.txt"), entries[0].content);
}

TEST_F(LZMAExtractorTest, WithoutATemporaryFolderTheFinalFolderIsTheWorkingFolder) {
    // The "empty/" entry holds no file, so its folder can only come from the entry itself.
    fixtures::write7z(archive(), {{"a/", "", Entry::Folder}, {"a/b.txt", "bee"}, {"empty/", "", Entry::Folder}});
    std::atomic<bool> cancel{false};
    EXPECT_EQ(codeOf(LZMAExtractor::extract7zArchive(archive(), final(), &cancel)), 0);
    RunLoop::main().runUntilIdle();

    EXPECT_EQ(zbtest::readFile(final() / "a" / "b.txt"), "bee");
    EXPECT_TRUE(fs::is_directory(final() / "empty"));
    EXPECT_TRUE(recorder.saw(LZMAExtractor::kNotificationDone));
}

// The working folder's items are told as detail (debug lines: never on
// standard error unless asked for); a working folder that cannot be made is
// named with what stands in its way.
TEST_F(LZMAExtractorTest, TheExtractedItemsAreLoggedOnlyAsDetailAndAFolderFailureNamesItsCause) {
    fixtures::write7z(archive(), {{"a/", "", Entry::Folder}, {"a/b.txt", "bee"}, {"c.txt", "sea"}});
    const char* detail = std::getenv(foundation::Log::kDebugVariable);
    // Copied into a string at once, because the setenv below may invalidate the pointer that
    // getenv returned.
    const std::optional<std::string> before = detail ? std::optional<std::string>(detail) : std::nullopt;
    ::setenv(foundation::Log::kDebugVariable, "1", 1);
    EXPECT_EQ(codeOf(LZMAExtractor::extract7zArchiveTmpDir(archive(), tmp(), final())), 0);
    EXPECT_TRUE(log.has("found existing dir path: a")) << log.all();
    // The log uses the same words for a file as for a folder, so c.txt is looked for under "dir
    // path" too.
    EXPECT_TRUE(log.has("found existing dir path: c.txt")) << log.all();
    // Puts the variable back as it was, set or unset, so that later tests in this process do not
    // run with debug lines on.
    if (before) ::setenv(foundation::Log::kDebugVariable, before->c_str(), 1);
    else ::unsetenv(foundation::Log::kDebugVariable);

    // A plain file stands where a parent folder is needed, so the folder below it cannot be made.
    zbtest::writeFile(dir.path() / "blocked", "a file where a folder would go");
    const fs::path under = dir.path() / "blocked" / "Animations";
    std::atomic<bool> cancel{false};
    const auto failed = LZMAExtractor::extract7zArchive(archive(), under, &cancel);
    ASSERT_TRUE(failed.isError());
    // rfind at position 0 tests for a prefix: the message must begin with the full path, and the
    // system's reason after it is left open.
    EXPECT_EQ(failed.error().message.rfind("cannot create " + under.string() + ": ", 0), 0u)
        << failed.error().message;
    // Delivers what the extraction queued while this test's recorder still lives, and not during a
    // later test.
    RunLoop::main().runUntilIdle();
}

// Every file below `root` with its content, links as "-> target".
std::map<std::string, std::string> snapshot(const fs::path& root) {
    // A sorted map, so two snapshots compare equal whatever order the directory was read in.
    std::map<std::string, std::string> files;
    // The iterator does not descend into linked folders by default, so a link shows up as one item
    // and its target is not listed twice.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = fs::relative(it->path(), root).string();
        // Links are tested first because is_regular_file follows them and would record the
        // target's content. Folders get a trailing "/", so empty ones count and a folder never
        // equals a file of the same name.
        if (it->is_symlink())
            files[rel] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_regular_file())
            files[rel] = zbtest::readFile(it->path());
        else
            files[rel + "/"] = "";
    }
    return files;
}

// Each case offers a temporary folder that holds, or lies in, something that must survive. The
// extractor has to refuse it before it empties, writes or announces anything.
TEST_F(LZMAExtractorTest, OnlyATemporaryFolderOfItsOwnIsEmptiedAndUsed) {
    struct Case {
        const char* label;
        // A function, since every case builds a root of its own and the path is known only then.
        std::function<fs::path(const fs::path& root)> tmp;
    };
    // The second case goes through a folder "x" that does not exist and ends in a slash, so
    // comparing the paths as plain text would not recognise the final folder.
    const Case cases[] = {
        {"the final folder", [](const fs::path& r) { return r / "Documents" / "Animations"; }},
        {"the final folder spelt otherwise", [](const fs::path& r) { return r / "Documents" / "x" / ".." / "Animations" / ""; }},
        {"a folder holding the final folder", [](const fs::path& r) { return r / "Documents"; }},
        {"a folder inside the final folder", [](const fs::path& r) { return r / "Documents" / "Animations" / "tmp"; }},
        {"the folder holding the archive", [](const fs::path& r) { return r / "res"; }},
        {"a file", [](const fs::path& r) { return r / "notes.txt"; }},
        {"a link to a folder", [](const fs::path& r) { return r / "linked"; }},
        {"the app's temporary folder", [](const fs::path&) { return foundation::AppHome::tmp(); }},
        {"the app home", [](const fs::path&) { return foundation::AppHome::home(); }},
    };
    // Gives the app's folders something to lose: emptying a folder that is already empty would not
    // show in a snapshot.
    zbtest::writeFile(foundation::AppHome::tmp() / "other-job.txt", "another job's file");
    zbtest::writeFile(foundation::AppHome::documents() / "saved.txt", "the user's file");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        zbtest::TempDir root;
        const fs::path finalDir = root.path() / "Documents" / "Animations";
        const fs::path archivePath = root.path() / "res" / "AnimationsZibbo.7z";
        zbtest::writeFile(finalDir / "old" / "stale.txt", "old");
        zbtest::writeFile(root.path() / "Documents" / "keep.txt", "keep");
        zbtest::writeFile(root.path() / "notes.txt", "notes");
        // This file lies behind the link "linked"; it would vanish if the extractor emptied a
        // temporary folder through the link.
        zbtest::writeFile(root.path() / "other" / "sub" / "data.txt", "data");
        fs::create_directory_symlink(root.path() / "other", root.path() / "linked");
        fs::create_directories(archivePath.parent_path());
        fixtures::write7z(archivePath, {{"new.txt", "new"}});
        const auto before = snapshot(root.path());
        const auto homeBefore = snapshot(foundation::AppHome::home());
        // The recorder serves all the cases, so names from an earlier one must not count here.
        recorder.names.clear();

        // Code 1 stands apart from the 3 of an archive that fails to extract: here the folders
        // themselves are refused.
        EXPECT_EQ(codeOf(LZMAExtractor::extract7zArchiveTmpDir(archivePath, c.tmp(root.path()), finalDir)), 1);
        RunLoop::main().runUntilIdle();

        EXPECT_EQ(snapshot(root.path()), before);
        EXPECT_EQ(snapshot(foundation::AppHome::home()), homeBefore);
        // Not even the start is announced, unlike with a missing archive, where the start has
        // already been posted.
        EXPECT_TRUE(recorder.names.empty());
    }
}

TEST_F(LZMAExtractorTest, NeverUsesOrChangesTheCurrentDirectory) {
    const fs::path before = fs::current_path();
    fixtures::write7z(archive(), {{"x.txt", "x"}});
    EXPECT_EQ(codeOf(LZMAExtractor::extract7zArchiveTmpDir(archive(), tmp(), final())), 0);
    EXPECT_EQ(fs::current_path(), before);
    // An extractor that changed into the folder and back would pass the check above; a file
    // written relative to the current directory would show here.
    EXPECT_FALSE(fs::exists(before / "x.txt"));
}

TEST_F(LZMAExtractorTest, CancelSetBeforehandStopsAtTheFirstEntry) {
    fixtures::write7z(archive(), fixtures::numberedFiles(10));
    std::atomic<bool> cancel{true};
    EXPECT_EQ(codeOf(LZMAExtractor::extract7zArchiveTmpDir(archive(), tmp(), final(), &cancel)), 3);
    RunLoop::main().runUntilIdle();

    // 1000 is the driver's result for a cancelled run, which the caller receives as 3.
    EXPECT_TRUE(log.has("ERROR #1000")) << log.all();
    EXPECT_TRUE(fixtures::listFiles(tmp()).empty());
    EXPECT_FALSE(fs::exists(final()));
    // The start is still announced, because the flag is first looked at when an entry is reached.
    EXPECT_EQ(recorder.names, std::vector<std::string>{LZMAExtractor::kNotificationStart});
}

TEST_F(LZMAExtractorTest, CancelFromAnotherThreadStopsAtTheNextEntry) {
    // Large enough to leave work when the flag is set: with a step of 0.05 the first report comes
    // at entry 101 of 2000 (100 / 2000 is not more than 0.05).
    const int count = 2000;
    fixtures::write7z(archive(), fixtures::numberedFiles(count));
    std::atomic<bool> cancel{false};
    // -1 marks a worker that is still running; the extraction's answers are 0 or a positive code.
    std::atomic<int> result{-1};
    foundation::ObserverToken token = NotificationCenter::defaultCenter().addObserver(
        LZMAExtractor::kNotificationProgress, nullptr, [&](const foundation::Notification&) { cancel = true; });

    // The extraction runs off the main thread so that the main loop is free to deliver progress
    // while it goes on; the observer then sets the flag.
    std::thread worker([&] { result = codeOf(LZMAExtractor::extract7zArchiveTmpDir(archive(), tmp(), final(), &cancel)); });
    // Delivers the notifications and waits for the worker at the same time, for 60 seconds at
    // most.
    RunLoop::main().runUntil([&] { return result.load() != -1; }, 60.0);
    worker.join();
    RunLoop::main().runUntilIdle();

    EXPECT_EQ(result.load(), 3);
    EXPECT_LT(fixtures::listFiles(tmp()).size(), static_cast<size_t>(count));
    EXPECT_FALSE(recorder.saw(LZMAExtractor::kNotificationDone));
    EXPECT_FALSE(fs::exists(final()));
}

TEST_F(LZMAExtractorTest, DamagedOrForeignArchivesAnswerThree) {
    auto entries = fixtures::numberedFiles(200);
    fixtures::write7z(archive(), entries);
    std::string bytes = zbtest::readFile(archive());

    struct Case {
        const char* label;
        // A std::string rather than a char pointer, since archive bytes contain zeros that would
        // cut the content short.
        std::string content;
    };
    std::string flipped = bytes;
    // Damages every seventh byte from 64 up to the middle. A 7z file starts with a 32-byte start
    // header and has its main header after the packed data, so this aims at the data and leaves
    // the start header whole.
    for (size_t i = 64; i < flipped.size() / 2; i += 7) flipped[i] = static_cast<char>(flipped[i] ^ 0x5a);
    // A start header naming a header far beyond the end of the file, which
    // once made libarchive ask for 16 GB.
    std::string farHeader = zbtest::readFile(zbtest::sourceDir() / "fuzz/sevenzip/corpus/header-beyond-the-file.7z");
    ASSERT_FALSE(farHeader.empty());
    // 20 bytes end inside the 32-byte start header.
    std::string shortStart = bytes.substr(0, 20);
    const Case cases[] = {
        {"truncated", bytes.substr(0, bytes.size() / 2)},
        {"header beyond the end of the file", farHeader},
        {"start header cut short", shortStart},
        {"corrupted data", flipped},
        {"not a 7z file", "PK\x03\x04 this is no 7z archive at all"},
        {"empty file", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        zbtest::writeFile(archive(), c.content);
        // Cleared so that the "ERROR" found below belongs to this case and not to the one before.
        log.lines.clear();
        EXPECT_EQ(codeOf(LZMAExtractor::extract7zArchiveTmpDir(archive(), tmp(), final())), 3);
        EXPECT_TRUE(log.has("ERROR")) << log.all();
        EXPECT_FALSE(fs::exists(final()));
    }
}

// The names must be checked for the whole archive before the first write: harmless entries that
// come ahead of an escaping one may not be written either.
TEST_F(LZMAExtractorTest, EntriesLeavingTheFolderRefuseTheArchiveBeforeAnythingIsWritten) {
    const fs::path outside = dir.path() / "outside";
    fs::create_directories(outside);
    for (const auto& c : fixtures::escapingCases(outside)) {
        SCOPED_TRACE(c.label);
        fs::remove(archive());
        fixtures::write7z(archive(), c.entries);
        EXPECT_EQ(codeOf(LZMAExtractor::extract7zArchiveTmpDir(archive(), tmp(), final())), 3);
        EXPECT_TRUE(fixtures::listFiles(tmp()).empty());
        EXPECT_TRUE(fixtures::listFiles(outside).empty());
        // The temporary folder is tmp/Extract7z, so an entry "../x" would land here.
        EXPECT_FALSE(fs::exists(dir.path() / "tmp" / "x"));
        EXPECT_FALSE(fs::exists(final()));
    }
}

TEST_F(LZMAExtractorTest, ALinkAlreadyInTheFolderIsNotFollowedOutside) {
    // Extracting straight into the final folder, which holds a link outside.
    const fs::path outside = dir.path() / "outside";
    fs::create_directories(outside);
    fs::create_directories(final());
    fs::create_directory_symlink(outside, final() / "pages");
    // The name "pages/sub/x.txt" has nothing suspicious in it; only the link already on disk leads
    // it outside, so checking the names alone would not catch it.
    fixtures::write7z(archive(), {{"ok.txt", "ok"}, {"pages/sub/x.txt", "escaped"}});
    std::atomic<bool> cancel{false};
    EXPECT_EQ(codeOf(LZMAExtractor::extract7zArchive(archive(), final(), &cancel)), 3);
    EXPECT_TRUE(fs::is_empty(outside));
    // The entry ahead of the refused one must not be left in the final folder either.
    EXPECT_FALSE(fs::exists(final() / "ok.txt"));
}

// Incompressible-looking text, so that damaged packed data cannot decode.
std::string noisyText(std::size_t size) {
    std::string text;
    // A fixed start value gives the same text on every run, so the damaged archives built from it
    // are the same too.
    std::uint32_t x = 12345;
    while (text.size() < size) {
        x = x * 1103515245u + 12345u;
        // The low bits of such a generator repeat after a short cycle, so the lowest eight are
        // dropped.
        text += std::to_string(x >> 8) + (x % 7 == 0 ? "\n" : " ");
    }
    // The last number may overshoot the size asked for; the cut makes it exact.
    text.resize(size);
    return text;
}

TEST_F(LZMAExtractorTest, AFailedExtractionLeavesAnExistingOutputFileWhole) {
    fixtures::write7z(archive(), {{"big.txt", noisyText(300000)}});
    std::string bytes = zbtest::readFile(archive());
    // Flips 64 bytes a third of the way in, well inside the packed data, so the archive still
    // opens and the failure comes while the content is being unpacked.
    for (std::size_t i = bytes.size() / 3; i < bytes.size() / 3 + 64; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
    zbtest::writeFile(archive(), bytes);

    const fs::path single = dir.path() / "single" / "big.txt";
    zbtest::writeFile(single, "precious");
    zbtest::writeFile(final() / "big.txt", "precious");

    EXPECT_TRUE(LZMAExtractor::extractArchiveEntry(archive(), "big.txt", single).isError());
    std::atomic<bool> cancel{false};
    EXPECT_EQ(codeOf(LZMAExtractor::extract7zArchive(archive(), final(), &cancel)), 3);

    // The listing also shows that no half-written file was left beside the kept one.
    EXPECT_EQ(fixtures::listFiles(single.parent_path()), std::vector<std::string>{"big.txt"});
    // Compared inside EXPECT_TRUE so that a failure prints the message and not up to 300000
    // characters of text.
    EXPECT_TRUE(zbtest::readFile(single) == "precious") << "the single entry's output file was changed";
    EXPECT_EQ(fixtures::listFiles(final()), std::vector<std::string>{"big.txt"});
    EXPECT_TRUE(zbtest::readFile(final() / "big.txt") == "precious") << "the final folder's file was changed";
}

// What the driver says goes to the log, never to standard output (where the
// app prints its summary), and a failed extraction into a temporary folder
// takes what it had written there with it; the caller hears why.
TEST_F(LZMAExtractorTest, AFailureIsLoggedWithItsReasonAndLeavesNoPartialOutput) {
    struct Case {
        const char* label;
        bool missingArchive;
        int failingRename;  // the entry whose file cannot be put in place (1-based; 0: none)
        const char* reason;
        const char* closing;  // the driver's last line
    };
    const Case cases[] = {
        {"the archive is missing", true, 0, "ERROR: can not open input file", "ERROR: can not open input file"},
        {"the third file cannot be put in place", false, 3, "can not open output file: No space left on device",
         "ERROR #11"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(dir.path() / "tmp");
        fs::remove(archive());
        if (!c.missingArchive) fixtures::write7z(archive(), fixtures::numberedFiles(10));
        // Counts the renames of one case. The first is number 1, so a failingRename of 0 matches
        // none.
        int renames = 0;
        foundation::setRenameFunctionForTesting([&](const fs::path& from, const fs::path& to) {
            // The third file gets "no space" without being moved, while the first two are really
            // put in place, so there is something to clean up afterwards.
            if (++renames == c.failingRename) return ENOSPC;
            return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
        });
        log.lines.clear();
        testing::internal::CaptureStdout();
        const auto answer = LZMAExtractor::extract7zArchiveTmpDir(archive(), tmp(), final(), nullptr);
        EXPECT_EQ(codeOf(answer), 3);
        const std::string printed = testing::internal::GetCapturedStdout();
        // Taken out before the assertion below, which may leave the test: the function refers to
        // locals of this loop.
        foundation::setRenameFunctionForTesting(nullptr);

        EXPECT_EQ(printed, "") << "nothing on standard output";
        // The caller gets the system's reason in words; the driver's number 11 appears in the log,
        // while the answer's code is 3.
        EXPECT_EQ(answer.isError() ? answer.error().message : "", c.reason);
        ASSERT_FALSE(log.lines.empty());
        EXPECT_NE(log.lines.back().find(c.closing), std::string::npos) << log.all();
        EXPECT_FALSE(fs::exists(tmp())) << "the files written before the failure are gone";
        EXPECT_FALSE(fs::exists(final()));
    }
}

// A file-size limit (its signal ignored) stands in for a full disk, in a
// child process so that the limit ends with it.
TEST_F(LZMAExtractorTest, AFullDiskIsAWriteFailureWithTheSystemsReason) {
    std::vector<Entry> entries;
    // Sizes run 3000, 7000, 11000 and on to 23000. Under the limit of 8192 bytes the first two
    // files fit and the third fails, so files already written have to be cleared away.
    for (int i = 0; i < 6; ++i) entries.push_back({"frames/" + std::to_string(i) + ".txt", noisyText(3000 + 4000 * i)});
    fixtures::write7z(archive(), entries);
    const fs::path printed = dir.path() / "printed.txt";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child sends its standard output to a file, which the parent reads once the child has
        // ended.
        const int out = ::open(printed.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, STDOUT_FILENO);
        // The signal's default action would kill the child; ignored, it lets the write fail with
        // EFBIG, whose text is "File too large".
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{8192, 8192};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const auto answer = LZMAExtractor::extract7zArchiveTmpDir(archive(), tmp(), final(), nullptr);
        // _exit does not flush stdio, so output still buffered would be missed. It also runs no
        // destructors, which keeps the child from deleting the temporary folder that the parent
        // still uses.
        std::fflush(stdout);
        // Each check has its own bit, so one exit status names every failed check: 5 means the
        // answer and the closing log line.
        int wrong = 0;
        if (codeOf(answer) != 3) wrong |= 1;
        if (!answer.isError() || answer.error().message != "can not write output file: File too large") wrong |= 2;
        if (log.lines.empty() || log.lines.back().find("ERROR #11") == std::string::npos) wrong |= 4;
        if (fs::exists(tmp()) || fs::exists(final())) wrong |= 8;
        ::_exit(wrong);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // WEXITSTATUS has a meaning only for a normal exit, so a child killed by a signal has to be
    // caught first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: answer, 2: reason, 4: the closing log line, 8: files left behind";
    EXPECT_EQ(zbtest::readFile(printed), "") << "nothing on standard output";
}

TEST_F(LZMAExtractorTest, LinksStayingInsideAreWrittenAsPlainFiles) {
    fixtures::write7z(archive(), {{"a/target.txt", "t"}, {"a/lnk", "target.txt", Entry::Link}});
    EXPECT_EQ(codeOf(LZMAExtractor::extract7zArchiveTmpDir(archive(), tmp(), final())), 0);
    EXPECT_FALSE(fs::is_symlink(final() / "a" / "lnk"));
    // The file holds the link's target as text, not the "t" that the target contains.
    EXPECT_EQ(zbtest::readFile(final() / "a" / "lnk"), "target.txt");
}

TEST_F(LZMAExtractorTest, ExtractsOneNamedEntry) {
    fixtures::write7z(archive(), {{"a/", "", Entry::Folder}, {"a/one.txt", "one"}, {"a/two.txt", "two"}});
    const fs::path out = dir.path() / "single" / "out.txt";
    fs::create_directories(out.parent_path());

    // The output path has another name than the entry, so the content is what shows that the right
    // entry was taken.
    EXPECT_TRUE(LZMAExtractor::extractArchiveEntry(archive(), "a/two.txt", out).hasValue());
    EXPECT_EQ(zbtest::readFile(out), "two");

    // A failure says why, in the driver's words.
    struct Case {
        fs::path archive;
        const char* entry;
        fs::path out;
        const char* reason;
    };
    // The last two cases aim at out, which already holds "two"; the check at the end shows that a
    // failed call left it alone.
    const Case cases[] = {
        {archive(), "a/none.txt", dir.path() / "single" / "none.txt", "ERROR: entry not found"},
        {dir.path() / "missing.7z", "a/one.txt", out, "ERROR: can not open input file"},
        {archive(), "", out, "an entry name and an output path are needed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        const auto answer = LZMAExtractor::extractArchiveEntry(c.archive, c.entry, c.out);
        ASSERT_TRUE(answer.isError());
        EXPECT_EQ(answer.error().domain, LZMAExtractor::kErrorDomain);
        // All three failures share one code, so only the message tells them apart.
        EXPECT_EQ(answer.error().code, LZMAExtractor::kExtractFailed);
        EXPECT_EQ(answer.error().message, c.reason);
    }
    EXPECT_FALSE(fs::exists(dir.path() / "single" / "none.txt"));
    EXPECT_EQ(zbtest::readFile(out), "two");
}

TEST(LZMAExtractorCodes, DriverResultsMapToCodes) {
    // Pairs of the driver's result and the code made from it: 0 stays 0, 11 becomes 2, and the
    // others tried here, the 1000 of a cancelled run and a negative one among them, become 3.
    const std::pair<int, int> cases[] = {{0, 0}, {11, 2}, {1, 3}, {2, 3}, {1000, 3}, {-1, 3}};
    for (auto [driver, code] : cases) EXPECT_EQ(LZMAExtractor::getKxError(driver), code) << driver;
}

TEST(LZMAExtractorMove, MoveFileReplacesTheTargetAndCreatesItsParents) {
    zbtest::TempDir dir;
    zbtest::writeFile(dir.path() / "src" / "new.txt", "new");
    zbtest::writeFile(dir.path() / "a" / "b" / "target" / "old.txt", "old");
    EXPECT_TRUE(LZMAExtractor::moveFile(dir.path() / "src", dir.path() / "a" / "b" / "target").hasValue());
    // Only new.txt remains: a folder moved onto an older one replaces it and does not mix with it.
    EXPECT_EQ(fixtures::listFiles(dir.path() / "a" / "b" / "target"), std::vector<std::string>{"new.txt"});
    EXPECT_FALSE(fs::exists(dir.path() / "src"));

    zbtest::writeFile(dir.path() / "file.wav", "wav");
    // Neither x nor x/y exists yet, so the move has to make both.
    EXPECT_TRUE(LZMAExtractor::moveFile(dir.path() / "file.wav", dir.path() / "x" / "y" / "file.wav").hasValue());
    EXPECT_EQ(zbtest::readFile(dir.path() / "x" / "y" / "file.wav"), "wav");

    EXPECT_TRUE(LZMAExtractor::moveFile(dir.path() / "nothing", dir.path() / "z").isError());
}

TEST(LZMAExtractorMove, AFailedMoveKeepsTheOlderTarget) {
    zbtest::TempDir dir;
    const fs::path target = dir.path() / "Animations" / "AnimationsZibbo";
    zbtest::writeFile(target / "old.txt", "old");
    zbtest::writeFile(dir.path() / "src" / "new.txt", "new");

    EXPECT_TRUE(LZMAExtractor::moveFile(dir.path() / "missing", target).isError());
    EXPECT_EQ(fixtures::listFiles(target), std::vector<std::string>{"old.txt"});

    // Every rename fails from here on, so a target taken away first could not be renamed back; it
    // has to stay until its replacement succeeds.
    foundation::setRenameFunctionForTesting([](const fs::path&, const fs::path&) { return EACCES; });
    const auto moved = LZMAExtractor::moveFile(dir.path() / "src", target);
    // Put back before the assertion, which would leave the test with the failing function still in
    // place.
    foundation::setRenameFunctionForTesting(nullptr);
    ASSERT_TRUE(moved.isError());
    EXPECT_NE(moved.error().message.find(": Permission denied"), std::string::npos) << moved.error().message;
    EXPECT_EQ(fixtures::listFiles(target), std::vector<std::string>{"old.txt"});
    EXPECT_EQ(fixtures::listFiles(dir.path() / "src"), std::vector<std::string>{"new.txt"});
}

// An archive's entries come from its headers: each path below the archive's
// folder, whether it is a folder, and the size of the file an extraction
// writes for it (a link's: its target's length); names leading outside are
// left out. An archive that cannot be read is an error.
TEST_F(LZMAExtractorTest, EntriesAreReadFromTheHeaders) {
    // Covers what the list has to settle: "./purr/0000.jpg" is listed without its "./", and
    // talk/mouth has no entry of its own and so is not listed as a folder.
    std::vector<Entry> files = {{"blink/", "", Entry::Folder},
                                {"blink/0000.jpg", "b0"},
                                {"blink/0001.jpg", "b01"},
                                {"empty/", "", Entry::Folder},
                                {"talk/mouth/0000.jpg", ""},
                                {"./purr/0000.jpg", "purr"},
                                {"talk/lnk", "mouth/0000.jpg", Entry::Link},
                                {"readme.txt", "not a folder"}};
    // The entry leading outside goes into a copy: listing just leaves it out, but an extraction
    // would refuse the whole archive, and the second half of the test needs one that extracts.
    std::vector<Entry> withOutside = files;
    withOutside.push_back({"../outside.txt", "out"});
    fixtures::write7z(archive(), withOutside);
    const auto entries = LZMAExtractor::listEntries(archive().string());
    ASSERT_TRUE(entries.hasValue()) << entries.error().message;
    using Seen = std::tuple<std::string, bool, std::optional<std::uint64_t>>;
    std::vector<Seen> seen;
    for (const auto& e : *entries) seen.emplace_back(e.path.generic_string(), e.folder, e.size);
    // Sorted by path, as tuples compare their first field first, so the test does not depend on
    // the order in which entries are listed.
    std::sort(seen.begin(), seen.end());
    // A folder has no size at all, while an empty file has 0. The link counts 14, the length of
    // "mouth/0000.jpg".
    EXPECT_EQ(seen, (std::vector<Seen>{{"blink", true, std::nullopt},
                                       {"blink/0000.jpg", false, 2},
                                       {"blink/0001.jpg", false, 3},
                                       {"empty", true, std::nullopt},
                                       {"purr/0000.jpg", false, 4},
                                       {"readme.txt", false, 12},
                                       {"talk/lnk", false, 14},
                                       {"talk/mouth/0000.jpg", false, 0}}));

    // An extraction writes each listed file at its listed size.
    fixtures::write7z(archive(), files);
    ASSERT_EQ(codeOf(LZMAExtractor::extract7zArchive(archive(), final(), nullptr)), 0);
    // Goes through the paths and sizes that listEntries gave, so the list and the extraction are
    // checked against each other and not against two separate tables.
    for (const auto& [path, folder, size] : seen) {
        SCOPED_TRACE(path);
        if (folder) {
            EXPECT_TRUE(fs::is_directory(final() / path));
        } else {
            ASSERT_TRUE(size.has_value());
            EXPECT_EQ(fs::file_size(final() / path), *size);
        }
    }

    zbtest::writeFile(dir.path() / "damaged.7z", "7z not really an archive");
    EXPECT_TRUE(LZMAExtractor::listEntries((dir.path() / "damaged.7z").string()).isError());
    EXPECT_TRUE(LZMAExtractor::listEntries((dir.path() / "missing.7z").string()).isError());
}

}  // namespace
