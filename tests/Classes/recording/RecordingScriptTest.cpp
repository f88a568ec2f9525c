// The main command's scripted recording: what it says when the run ends
// before one of its presses came, and its copies in the export folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "Classes/recording/AnimRecording.h"
#include "Classes/recording/ExportPlacing.h"
#include "Classes/recording/RecordingScript.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/FileLock.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/LockWaitContext.h"
#include "platform/foundation/RunLoop.h"
#include "support/ChildTest.h"
#include "support/ExportFixture.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// The device's video writer: MPEG-4 where it encodes, else MJPEG AVI.
class Encoding : public AnimRecording::Environment {
public:
    explicit Encoding(bool mpeg4 = true) : mpeg4_(mpeg4) {}
    bool deviceSupportsVideoEncoding() const override { return mpeg4_; }

private:
    bool mpeg4_;
};

// Frame images straight from their files.
class FileFrames : public AnimRecording::FrameLoader {
public:
    ui::ImagePtr loadCachedImage(const std::string& path) const override { return ui::Image::withContentsOfFile(path); }
};

// The record button as the character screen has it: one press starts the
// session recorder, the next stops it.
bool pressRecordButton() {
    auto recording = AnimRecording::sharedRecording();
    if (recording->isRecording()) recording->stopRecording();
    else recording->startRecording();
    return true;
}

// The device's video writer, MPEG-4 or not, and the frames from their files,
// in the current context.
void useRecordingDevice(bool mpeg4) {
    auto& context = foundation::Context::current();
    context.provide<AnimRecording::Environment>(std::make_shared<Encoding>(mpeg4));
    context.provide<AnimRecording::FrameLoader>(std::make_shared<FileFrames>());
}

// Runs `script`, made for app seconds 0.5 to 2.5 (or to 0.6 s past the
// `shown` frames), on the main loop's manual clock: the screen shows
// `frames` in turn, one every 0.1 s while it records, and the run goes on a
// second past the stop, and on until an export waiting for a folder is
// over, before it finishes.
void runRecordingOf(RecordingScript& script, const std::vector<std::string>& frames, std::size_t shown = 19) {
    auto& loop = foundation::RunLoop::main();
    script.start();
    loop.runFor(0.6);
    for (std::size_t i = 0; i < shown; ++i) {
        AnimRecording::sharedRecording()->addImage(frames[i % frames.size()]);
        loop.runFor(0.1);
    }
    loop.runFor(1.0);
    // A wait that counts real seconds passes them serving the loop, the
    // manual clock standing still; one on the manual clock moves it.
    while (script.exporting()) {
        if (foundation::LockWaitContext::current().countsRealTime())
            loop.runUntil([&] { return !script.exporting(); }, 1.0);
        else
            loop.runFor(0.1);
    }
    script.finish();
}

// A folder for the test's files, in the app home, so that a child process
// of the test (which shares the home) finds them too.
fs::path sharedTestDir() {
    (void)zbtest::childPart();  // a child takes its parent's home first
    const fs::path dir = foundation::AppHome::home() / "test";
    fs::create_directories(dir);
    return dir;
}

// A red frame in `dir`, the picture every recording here is made of; its path.
std::string redFrame(const fs::path& dir) {
    const fs::path red = dir / "red.jpg";
    zbtest::writeFile(red, exporttest::solidJpeg(160, 256, ui::Color::rgb(0.9, 0.1, 0.1)));
    return red.string();
}

// Whether this process is a child of the test that plays a part other than
// `part`: the case is not its own.
bool anotherChildsPart(const std::string& part) {
    const auto playing = zbtest::childPart();
    return playing && *playing != part;
}

// The folder of the table's case number `run` named `name`, made: nothing
// where this process is a child playing another case.
std::optional<fs::path> caseFolder(const fs::path& dir, int run, const std::string& name) {
    if (anotherChildsPart(name)) return std::nullopt;
    const fs::path folder = dir / ("video-" + std::to_string(run));
    fs::create_directories(folder);
    return folder;
}

// Runs `body` as the part `part` in a child process of its own (this test
// program started anew), so that what it changes of the process (a
// file-size limit, a mount, its capabilities) ends with it; `body` writes
// its report into the stream it is given. Answers the report, or nothing
// where the child could not be made or did not end on its own. In the
// child, ends it once `body` has run.
std::optional<std::string> reportOfChild(const std::string& part, const std::function<void(std::ofstream&)>& body) {
    const fs::path report = foundation::AppHome::home() / "child-report.txt";
    if (zbtest::childPart()) {
        {
            std::ofstream said(report);
            body(said);
        }
        zbtest::endChild(0);
    }
    std::error_code ec;
    fs::remove(report, ec);
    if (zbtest::runChild(part) != 0) return std::nullopt;
    return zbtest::readFile(report);
}

// A folder's files by name, with their contents (a long one as its size).
std::map<std::string, std::string> filesIn(const fs::path& folder) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string content = zbtest::readFile(it->path());
        files[it->path().filename().string()] =
            content.size() <= 100 ? content : std::to_string(content.size()) + " bytes";
    }
    return files;
}

// The names in a folder, sorted.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& [name, content] : filesIn(folder)) names.push_back(name);
    return names;
}

// What the files hold, in a line: each one's size and a hash of its bytes.
std::string fingerprints(const std::vector<fs::path>& files) {
    std::string line;
    for (const auto& file : files) {
        const std::string bytes = zbtest::readFile(file);
        line += file.filename().string() + " " + std::to_string(bytes.size()) + " " +
                std::to_string(std::hash<std::string>{}(bytes)) + "; ";
    }
    return line;
}

// Takes `capabilities` out of what the calling thread may use now; false
// when the system does not let it.
bool giveUpCapabilities(std::initializer_list<int> capabilities) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    for (const int capability : capabilities) data[capability / 32].effective &= ~(1u << (capability % 32));
    return ::syscall(SYS_capset, &header, data) == 0;
}

TEST(RecordingScriptTest, ARunEndingBeforeAPressSaysWhichPress) {
    foundation::Context::current().provide<AnimRecording::Environment>(std::make_shared<Encoding>());
    struct Case {
        double runEndsAt;
        bool startPressed;
        const char* error;
    };
    const Case cases[] = {
        {5.0, false, "the run ended before the press at 6 s that starts the recording"},
        {8.5, true, "the run ended before the press at 9.5 s that stops the recording; nothing was exported"},
    };
    const fs::path dir = sharedTestDir();
    auto& loop = foundation::RunLoop::main();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.runEndsAt);
        RecordingScript script({6, 9.5}, pressRecordButton, dir / "video");
        script.start();
        loop.runFor(c.runEndsAt);
        script.finish();
        EXPECT_EQ(script.pressedStart(), c.startPressed);
        EXPECT_EQ(script.errors(), std::vector<std::string>{c.error});
        EXPECT_FALSE(script.exportDone());
        loop.runFor(5);
        EXPECT_EQ(script.errors().size(), 1u) << "no press after the run's end";
        if (AnimRecording::sharedRecording()->isRecording()) AnimRecording::sharedRecording()->stopRecording();
    }
}

// A write that fails while the export is copied into the folder: a
// file-size limit (its signal ignored) stands in for a full disk, set once
// the export has named its video, in a child process so that the limit ends
// with it. The folder keeps what it held: no copy cut short under a file's
// name, no video without its sound, nothing left beside them (and what a
// copy cut off by an earlier run left there is gone); the error says why
// the write failed.
TEST(RecordingScriptTest, ACopyCutShortLeavesTheFolderAsItWas) {
    using Files = std::map<std::string, std::string>;
    struct Case {
        const char* name;
        bool mpeg4;
        Files before;  // the folder's files
        // The limit lets the video's copy through and stops its sound's;
        // else it stops the video's halfway.
        bool limitAtTheVideo;
        Files after;
    };
    // The reason is the system's for the write that failed, whether the
    // limit cut a copy short or stopped it before its first byte.
    const std::string reason = ": File too large\n";
    const Files earlierAvi{{"AR_Video.avi", "an earlier video"}};
    const Files earlierMpeg4{{"AR_Video.mp4", "an earlier video"}, {"AR_Audio.wav", "its sound"}};
    const Case cases[] = {
        {"an AVI into a new folder", false, {}, false, {}},
        {"an AVI over an earlier one", false, earlierAvi, false, earlierAvi},
        {"an AVI over an earlier one and a copy cut off before", false,
         {{"AR_Video.avi", "an earlier video"}, {".AR_Video.avi.part-0123456789ab", "a cut-off copy"}}, false,
         earlierAvi},
        {"an MPEG-4 over an earlier one, cut in its sound", true, earlierMpeg4, true, earlierMpeg4},
    };
    const fs::path dir = sharedTestDir();
    const std::string red = redFrame(dir);
    const std::string blue = (dir / "blue.jpg").string();
    zbtest::writeFile(blue, exporttest::solidJpeg(160, 256, ui::Color::rgb(0.1, 0.1, 0.9)));
    for (int run = 1; const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto ownFolder = caseFolder(dir, run++, c.name);
        if (!ownFolder) continue;
        const fs::path& folder = *ownFolder;
        for (const auto& [name, content] : c.before) zbtest::writeFile(folder / name, content);

        const auto report = reportOfChild(c.name, [&](std::ofstream& said) {
            std::signal(SIGXFSZ, SIG_IGN);
            useRecordingDevice(c.mpeg4);
            const fs::path exportFolder = AnimRecording::workingPathAR();
            foundation::setRenameFunctionForTesting([&](const fs::path& from, const fs::path& to) {
                if (std::rename(from.c_str(), to.c_str()) != 0) return errno;
                if (to.parent_path() == exportFolder && to.filename() != AnimRecording::kAudioFileName) {
                    // The video takes its name last: the export is whole, and
                    // no file grows past the limit from now on.
                    std::error_code ec;
                    const auto video = fs::file_size(to, ec);
                    const auto sound = fs::file_size(exportFolder / AnimRecording::kAudioFileName, ec);
                    if (c.limitAtTheVideo && !(sound > video)) said << "the sound is no larger than the video\n";
                    const rlim_t bytes = c.limitAtTheVideo ? video : video / 2;
                    const rlimit limit{bytes, bytes};
                    ::setrlimit(RLIMIT_FSIZE, &limit);
                }
                return 0;
            });
            RecordingScript script({0.5, 2.5}, pressRecordButton, folder);
            runRecordingOf(script, {blue, red});
            said << "pressed " << script.pressedStart() << script.pressedStop() << "\n";
            for (const auto& e : script.errors()) said << e << "\n";
        });
        ASSERT_TRUE(report) << "the child did not end on its own";
        const std::string& said = *report;
        EXPECT_EQ(said.rfind("pressed 11\ncannot copy ", 0), 0u) << said;
        EXPECT_EQ(said.size() - said.rfind(reason), reason.size()) << said;
        EXPECT_EQ(said.find("no larger"), std::string::npos) << said;
        EXPECT_EQ(filesIn(folder), c.after);
    }
}

// The export folder is on a disk that fills up while the sound is copied (a
// small file system of its own, mounted in a mount namespace of a child
// process, so that it ends with the child): the error says that the disk
// is full, and the folder is left empty. Where the test may not mount one,
// it is skipped.
TEST(RecordingScriptTest, ACopyOntoAFullDiskSaysTheDiskIsFull) {
    const fs::path dir = sharedTestDir();
    const std::string red = redFrame(dir);
    const fs::path folder = dir / "video";
    fs::create_directories(folder);
    const auto report = reportOfChild("full disk", [&](std::ofstream& said) {
        // Room for the video's few kilobytes, not for its two seconds of sound.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("zbtest", folder.c_str(), "tmpfs", 0, "size=32k") != 0) {
            said << "cannot mount: " << std::strerror(errno) << "\n";
            return;
        }
        useRecordingDevice(true);
        RecordingScript script({0.5, 2.5}, pressRecordButton, folder);
        runRecordingOf(script, {red});
        for (const auto& e : script.errors()) said << e << "\n";
        said << "exported " << script.exportedFiles().size() << ", left " << filesIn(folder).size() << "\n";
    });
    ASSERT_TRUE(report) << "the child did not end on its own";
    const std::string& said = *report;
    if (said.rfind("cannot mount: ", 0) == 0) GTEST_SKIP() << said;
    // The message names the copy that could not be written, and why.
    const std::string begins = "cannot copy AR_Audio.wav: cannot write " + folder.string() + "/";
    const std::string ends = ": No space left on device\nexported 0, left 0\n";
    EXPECT_EQ(said.rfind(begins, 0), 0u) << said;
    EXPECT_TRUE(said.size() >= begins.size() + ends.size() && said.compare(said.size() - ends.size(), ends.size(), ends) == 0)
        << said;
}

// A copy that cannot take its name (a folder where the sound goes): every
// copy already in its place is taken out again, the folder gets back what
// it held, and no file is listed as exported. A video that an earlier run
// moved aside and was cut off before its copy took the place is what the
// folder held: it is back under its name.
TEST(RecordingScriptTest, ACopyThatCannotTakeItsNamePutsBackWhatTheFolderHeld) {
    using Files = std::map<std::string, std::string>;
    struct Case {
        const char* name;
        Files before;
        Files after;  // but for the sound's folder
    };
    const Files earlier{{"AR_Video.mp4", "an earlier video"}};
    const Case cases[] = {
        {"over an earlier video", earlier, earlier},
        {"into a folder with no video", {}, {}},
        {"over an earlier video and a copy cut off before",
         {{"AR_Video.mp4", "an earlier video"}, {".AR_Video.mp4.previous-0123456789ab", "an older video"}}, earlier},
        {"over a video an earlier run moved aside", {{".AR_Video.mp4.previous-0123456789ab", "an earlier video"}},
         earlier},
    };
    useRecordingDevice(true);
    const fs::path dir = sharedTestDir();
    const std::string red = redFrame(dir);
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir / ("video-" + std::to_string(++run));
        fs::create_directories(folder / AnimRecording::kAudioFileName);
        zbtest::writeFile(folder / AnimRecording::kAudioFileName / "kept.txt", "the folder's own file");
        for (const auto& [name, content] : c.before) zbtest::writeFile(folder / name, content);

        RecordingScript script({0.5, 2.5}, pressRecordButton, folder);
        runRecordingOf(script, {red});
        ASSERT_TRUE(script.pressedStop());
        EXPECT_EQ(script.errors(), std::vector<std::string>{"cannot put the new file in the place of " +
                                                            (folder / AnimRecording::kAudioFileName).string() +
                                                            ": Is a directory"});
        EXPECT_TRUE(script.exportedFiles().empty());
        EXPECT_FALSE(script.exportDone());
        Files after = c.after;
        after[AnimRecording::kAudioFileName] = "";
        EXPECT_EQ(filesIn(folder), after);
        EXPECT_EQ(zbtest::readFile(folder / AnimRecording::kAudioFileName / "kept.txt"), "the folder's own file");
        AnimRecording::sharedRecording()->deleteFilesForVideoEncoding();
    }
}

// What a copy cut off by an earlier run's end left in the folder (copies
// under their writing names) goes; this run's copies land.
TEST(RecordingScriptTest, ACopyRemovesWhatACutOffRunLeftInTheFolder) {
    using Files = std::map<std::string, std::string>;
    const Files leftovers{{".AR_Video.mp4.part-0123456789ab", "a cut-off run's video"},
                          {".AR_Audio.wav.part-ba9876543210", "a cut-off run's sound"}};
    useRecordingDevice(true);
    const fs::path dir = sharedTestDir();
    const std::string red = redFrame(dir);
    const fs::path folder = dir / "video";
    fs::create_directories(folder);
    for (const auto& [name, content] : leftovers) zbtest::writeFile(folder / name, content);

    RecordingScript script({0.5, 2.5}, pressRecordButton, folder);
    runRecordingOf(script, {red});
    EXPECT_TRUE(script.errors().empty()) << script.errors().front();
    EXPECT_EQ(script.exportedFiles(), (std::vector<fs::path>{folder / "AR_Video.mp4", folder / "AR_Audio.wav"}));
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"AR_Audio.wav", "AR_Video.mp4"}));
    AnimRecording::sharedRecording()->deleteFilesForVideoEncoding();
}

// A home that cannot keep the record of the placing (a file where its
// folder goes): the export goes on, and says that a start would not finish
// it were it cut off.
TEST(RecordingScriptTest, AnExportTheHomeCannotRecordGoesOnAndSaysSo) {
    useRecordingDevice(true);
    const fs::path dir = sharedTestDir();
    const std::string red = redFrame(dir);
    const fs::path folder = dir / "unrecorded";
    fs::create_directories(folder);
    const fs::path records = foundation::AppHome::caches() / ExportPlacing::kRecordsFolder;
    fs::remove_all(records);
    zbtest::writeFile(records, "not a folder");
    RecordingScript script({0.5, 2.5}, pressRecordButton, folder);
    runRecordingOf(script, {red});
    fs::remove(records);
    EXPECT_TRUE(script.errors().empty()) << script.errors().front();
    EXPECT_EQ(script.exportedFiles(), (std::vector<fs::path>{folder / "AR_Video.mp4", folder / "AR_Audio.wav"}));
    ASSERT_EQ(script.notes().size(), 1u);
    EXPECT_NE(script.notes()[0].find("; a start does not finish this export if it is cut off"), std::string::npos)
        << script.notes()[0];
    AnimRecording::sharedRecording()->deleteFilesForVideoEncoding();
}

namespace {

// A placing journal of the files module's own form with one entry for
// each of `entries`: the place, the staged name, the second name, the
// staged file's inode and size.
std::string plantedJournal(const std::vector<std::array<std::string, 5>>& entries) {
    std::string journal = std::string("placing 1") + '\0';
    for (const auto& entry : entries)
        for (const std::string& field : entry) journal += field + '\0';
    return journal;
}

// The inode and size of the file at `path`, as a journal spells them.
std::pair<std::string, std::string> inodeAndSize(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return {std::to_string(st.st_ino), std::to_string(st.st_size)};
}

// The journal planted in a folder holding the user's notes.txt that names
// that file as a place, with its own inode and size (`otherInode`: one
// more than its own), beside the export's sound whose staged copy is
// missing: a finish that took it for its own would remove the notes.
std::string journalOverTheNotes(const fs::path& folder, bool otherInode) {
    auto [inode, size] = inodeAndSize(folder / "notes.txt");
    if (otherInode) inode = std::to_string(std::stoull(inode) + 1);
    return plantedJournal({{"notes.txt", ".notes.txt.part-0123456789ab", "", inode, size},
                           {"AR_Audio.wav", ".AR_Audio.wav.part-0123456789ab", "", "4242", "42"}});
}

}  // namespace

// Placing journals planted in the export folder that name the user's own
// file: as a staged copy, or as a place (its own inode and size, or
// others). The export keeps each aside, says so, leaves the file as it was
// and goes on.
TEST(RecordingScriptTest, AJournalNamingTheUsersFileIsKeptAsideAndTheExportGoesOn) {
    struct Case {
        const char* name;
        std::function<std::string(const fs::path& folder)> journal;
        std::string why;
    };
    const Case cases[] = {
        {"the user's file as a staged copy",
         [](const fs::path& folder) {
             const auto [inode, size] = inodeAndSize(folder / "notes.txt");
             return plantedJournal({{"AR_Video.mp4", "notes.txt", "", inode, size}});
         },
         "\"notes.txt\" is no staged name of \"AR_Video.mp4\""},
        {"the user's file as a place, with its own inode and size",
         [](const fs::path& folder) { return journalOverTheNotes(folder, false); },
         "\"notes.txt\" is none of the names placed in the folder"},
        {"the user's file as a place, with another inode",
         [](const fs::path& folder) { return journalOverTheNotes(folder, true); },
         "\"notes.txt\" is none of the names placed in the folder"},
    };
    useRecordingDevice(true);
    const fs::path dir = sharedTestDir();
    const std::string red = redFrame(dir);
    for (int run = 1; const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir / ("planted-" + std::to_string(run++));
        fs::create_directories(folder);
        zbtest::writeFile(folder / "notes.txt", "the user's notes");
        const std::string journal = c.journal(folder);
        zbtest::writeFile(folder / foundation::kPlacingJournalName, journal);

        RecordingScript script({0.5, 2.5}, pressRecordButton, folder);
        runRecordingOf(script, {red});
        EXPECT_TRUE(script.errors().empty()) << script.errors().front();
        EXPECT_EQ(script.exportedFiles(), (std::vector<fs::path>{folder / "AR_Video.mp4", folder / "AR_Audio.wav"}));
        EXPECT_EQ(zbtest::readFile(folder / "notes.txt"), "the user's notes");
        EXPECT_EQ(script.notes().size(), 1u);
        const std::string said = script.notes().empty() ? "" : script.notes()[0];
        const std::string aside = said.substr(std::min(said.find(".placing-journal.damaged-"), said.size()));
        EXPECT_EQ(said, "placing in " + folder.string() + ": the journal " + (folder / ".placing-journal").string() +
                            " is not one a placing wrote (" + c.why + "); the journal is kept aside as " + aside);
        EXPECT_EQ(zbtest::readFile(folder / aside.substr(0, aside.find(','))), journal);
        AnimRecording::sharedRecording()->deleteFilesForVideoEncoding();
    }
}

// What a start finds in the home's placing records that no export of this
// home left for the folder they name: a record of the home's earlier form
// (the folder's path alone) for a folder of the user's whose journal names
// the user's file, with its own inode and size, beside the export's sound;
// a record of this home's run, cut off after its journal, in a folder whose
// journal was replaced since by such a one; a record naming a folder
// another has replaced since; a record cut off as it was written (its
// temporary). The user's file stays as it was in each, the journal that
// names it is kept aside and said where a finish reads it, and the records
// go.
TEST(RecordingScriptTest, AStartActsOnlyOnThePlacingsThisHomeRecordedForItsFolders) {
    struct Case {
        const char* name;
        // Plants the record (and the journal) for `folder`, which holds the
        // user's notes.txt.
        std::function<void(const fs::path& folder, const fs::path& records)> plant;
        // What the start logs (its "Recorder: " lines), with FOLDER for the
        // folder; ASIDE: a line that keeps the journal aside.
        std::string said;
        bool journalKeptAside;
    };
    useRecordingDevice(true);
    const fs::path dir = sharedTestDir();
    const std::string red = redFrame(dir);
    const auto recordNameOf = [](const fs::path& folder) {
        struct stat st {};
        EXPECT_EQ(::stat(folder.c_str(), &st), 0);
        return "placing-" + std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino);
    };
    // A run of this home exporting into `folder`, cut off after the
    // placing's journal.
    const auto cutOffRunInto = [&](const fs::path& folder) {
        foundation::setPlacingStepFunctionForTesting(
            [&](const fs::path& placingIn, int step) { return placingIn != folder || step != 1; });
        RecordingScript script({0.5, 2.5}, pressRecordButton, folder);
        runRecordingOf(script, {red});
        foundation::setPlacingStepFunctionForTesting(nullptr);
        EXPECT_FALSE(script.errors().empty()) << "stopped after its journal";
    };
    const Case cases[] = {
        {"a record of the earlier form",
         [&](const fs::path& folder, const fs::path& records) {
             zbtest::writeFile(folder / foundation::kPlacingJournalName, journalOverTheNotes(folder, false));
             zbtest::writeFile(records / recordNameOf(folder), folder.string());
         },
         "RECORD is no record this home wrote; removed", false},
        {"this home's record, the journal replaced since",
         [&](const fs::path& folder, const fs::path&) {
             cutOffRunInto(folder);
             zbtest::writeFile(folder / foundation::kPlacingJournalName, journalOverTheNotes(folder, false));
         },
         "ASIDE", true},
        {"this home's record of a folder another has replaced since",
         [&](const fs::path& folder, const fs::path&) {
             cutOffRunInto(folder);
             fs::rename(folder, folder.string() + ".moved");
             fs::create_directories(folder);
             zbtest::writeFile(folder / "notes.txt", "the user's notes");
             zbtest::writeFile(folder / foundation::kPlacingJournalName, journalOverTheNotes(folder, false));
         },
         "RECORD names FOLDER, another folder now; removed", false},
        {"a record cut off as it was written",
         [&](const fs::path& folder, const fs::path& records) {
             zbtest::writeFile(records / ("." + recordNameOf(folder) + ".temp-0123456789ab"), folder.string());
         },
         "", false},
    };
    const fs::path records = foundation::AppHome::caches() / ExportPlacing::kRecordsFolder;
    std::vector<std::string> logged;
    foundation::Log::setSink([&logged](const std::string& line) {
        if (line.rfind("Recorder: ", 0) == 0 || line.rfind("placing in ", 0) == 0) logged.push_back(line);
    });
    for (int run = 1; const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir / ("users-" + std::to_string(run++));
        fs::create_directories(folder);
        fs::create_directories(records);
        zbtest::writeFile(folder / "notes.txt", "the user's notes");
        c.plant(folder, records);
        const std::vector<std::string> planted = zbtest::namesIn(records);
        ASSERT_EQ(planted.size(), 1u);
        const std::string journal = zbtest::readFile(folder / foundation::kPlacingJournalName);

        logged.clear();
        ExportPlacing::finishRecordedPlacings();
        EXPECT_EQ(zbtest::readFile(folder / "notes.txt"), "the user's notes");
        EXPECT_EQ(zbtest::namesIn(records), std::vector<std::string>{});
        std::string aside;
        for (const auto& name : zbtest::namesIn(folder))
            if (name.rfind(".placing-journal.damaged-", 0) == 0) aside = name;
        if (c.journalKeptAside) {
            EXPECT_FALSE(fs::exists(folder / foundation::kPlacingJournalName));
            EXPECT_FALSE(aside.empty());
            if (!aside.empty()) {
                EXPECT_EQ(zbtest::readFile(folder / aside), journal);
            }
            EXPECT_EQ(logged, std::vector<std::string>{
                                  "placing in " + folder.string() + ": the journal " +
                                  (folder / foundation::kPlacingJournalName).string() +
                                  " is not one a placing wrote (\"notes.txt\" is none of the names placed in the "
                                  "folder); the journal is kept aside as " + aside +
                                  ", and nothing it names was changed"});
        } else {
            EXPECT_EQ(aside, "");
            if (!journal.empty()) {
                EXPECT_EQ(zbtest::readFile(folder / foundation::kPlacingJournalName), journal);
            }
            std::string said = c.said;
            if (const auto at = said.find("RECORD"); at != std::string::npos)
                said.replace(at, 6, (records / planted[0]).string());
            if (const auto at = said.find("FOLDER"); at != std::string::npos) said.replace(at, 6, folder.string());
            EXPECT_EQ(logged, said.empty() ? std::vector<std::string>{}
                                           : std::vector<std::string>{"Recorder: " + said});
        }
        AnimRecording::sharedRecording()->deleteFilesForVideoEncoding();
    }
    foundation::Log::setSink(nullptr);
}

// A run stopped at a step of its placing into the export folder, as a kill
// would stop it (after its journal, after the second names of the earlier
// pair, between the video's rename and the sound's, after both), leaves the
// home's record of the folder, and one start then finishes the placing
// there: the folder holds one whole pair, the new one, and says so; the
// record goes. A run that is not stopped leaves no record.
TEST(RecordingScriptTest, AStartFinishesThePlacingOfARunCutOffInItsExportFolder) {
    using Files = std::map<std::string, std::string>;
    const Files earlier{{"AR_Video.mp4", "an earlier video"}, {"AR_Audio.wav", "its sound"}};
    struct Case {
        const char* name;
        int stopAfter;  // the placing's step (0: none)
        const char* said;
    };
    const Case cases[] = {
        {"stopped after its journal", 1, "finished placing"},
        {"stopped after the second names", 3, "finished placing"},
        {"stopped between the renames", 4, "finished placing"},
        {"stopped after both renames", 5, "finished placing"},
        {"not stopped", 0, ""},
    };
    useRecordingDevice(true);
    const fs::path dir = sharedTestDir();
    const std::string red = redFrame(dir);
    const fs::path records = foundation::AppHome::caches() / ExportPlacing::kRecordsFolder;
    std::string logged;
    foundation::Log::setSink([&logged](const std::string& line) {
        if (line.rfind("Recorder: ", 0) == 0) logged += line + "\n";
    });
    for (int run = 1; const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = *caseFolder(dir, run++, c.name);
        for (const auto& [name, content] : earlier) zbtest::writeFile(folder / name, content);
        foundation::setPlacingStepFunctionForTesting(
            [&](const fs::path& placingIn, int step) { return placingIn != folder || step != c.stopAfter; });
        RecordingScript script({0.5, 2.5}, pressRecordButton, folder);
        runRecordingOf(script, {red});
        foundation::setPlacingStepFunctionForTesting(nullptr);
        EXPECT_EQ(script.errors().empty(), c.stopAfter == 0);
        EXPECT_EQ(zbtest::namesIn(records).size(), c.stopAfter == 0 ? 0u : 1u);

        logged.clear();
        ExportPlacing::finishRecordedPlacings();
        const std::vector<fs::path> placed{folder / "AR_Video.mp4", folder / "AR_Audio.wav"};
        EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"AR_Audio.wav", "AR_Video.mp4"}));
        EXPECT_EQ(fingerprints(placed), fingerprints(AnimRecording::sharedRecording()->exportedFiles()))
            << "the new pair, whole";
        EXPECT_EQ(logged, *c.said ? "Recorder: " + std::string(c.said) + " the export a cut-off run left in " +
                                        folder.string() + "\n"
                                  : std::string());
        EXPECT_EQ(zbtest::namesIn(records), std::vector<std::string>{});
        AnimRecording::sharedRecording()->deleteFilesForVideoEncoding();
    }
    foundation::Log::setSink(nullptr);
}

// Two runs export into one folder, the first held between the renames of
// its two copies while the second exports (a child process): the second
// waits for the folder (saying so, in real seconds, as a run with app time
// as fast as it can) and places its pair after the first's, so the folder
// ends with the second run's video and sound, both whole, and both runs
// say they exported.
TEST(RecordingScriptTest, ARunHeldBetweenItsRenamesKeepsAnotherRunOutUntilItsPairIsWhole) {
    const fs::path dir = sharedTestDir();
    const fs::path folder = dir / "video";
    const fs::path report = dir / "second-run.txt";
    const fs::path waiting = dir / "second-run-waits.txt";
    useRecordingDevice(true);
    if (zbtest::childPart()) {
        auto& waits = foundation::LockWaitContext::current();
        waits.countRealTime(true);
        waits.setSay([&waiting](const std::string& line) { zbtest::writeFile(waiting, line); });
        // A second recording of other pictures, a second longer.
        const std::string blue = (dir / "blue.jpg").string();
        RecordingScript script({0.5, 3.5}, pressRecordButton, folder);
        runRecordingOf(script, {blue}, 29);
        {
            std::ofstream said(report);
            for (const auto& e : script.errors()) said << e << "\n";
            said << fingerprints(AnimRecording::sharedRecording()->exportedFiles()) << "\n";
        }
        zbtest::endChild(0);
    }
    const std::string red = redFrame(dir);
    zbtest::writeFile(dir / "blue.jpg", exporttest::solidJpeg(160, 256, ui::Color::rgb(0.1, 0.1, 0.9)));
    fs::create_directories(folder);
    std::error_code ec;
    fs::remove(report, ec);
    fs::remove(waiting, ec);
    pid_t second = -1;
    std::optional<int> secondEnded;
    // After the first rename into the folder (the journal is step 1).
    foundation::setPlacingStepFunctionForTesting([&](const fs::path& placingIn, int step) {
        if (placingIn != folder || step != 2) return true;
        second = zbtest::startChild("second run");
        // Until the second run ends or says it waits for the folder's lock.
        for (int look = 0; look < 6000 && !secondEnded && !fs::exists(waiting); ++look) {
            int status = 0;
            if (second < 0 || ::waitpid(second, &status, WNOHANG) == second)
                secondEnded = second < 0 ? -1 : (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
            else
                ::usleep(20000);
        }
        return true;
    });
    RecordingScript script({0.5, 2.5}, pressRecordButton, folder);
    runRecordingOf(script, {red});
    foundation::setPlacingStepFunctionForTesting(nullptr);
    if (!secondEnded) secondEnded = zbtest::waitChild(second);
    EXPECT_EQ(secondEnded, 0);
    EXPECT_TRUE(script.errors().empty()) << script.errors().front();
    EXPECT_TRUE(script.exportDone());
    const std::vector<fs::path> placed{folder / "AR_Video.mp4", folder / "AR_Audio.wav"};
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"AR_Audio.wav", "AR_Video.mp4"}));
    EXPECT_NE(fingerprints(AnimRecording::sharedRecording()->exportedFiles()), fingerprints(placed));
    EXPECT_EQ(zbtest::readFile(report), fingerprints(placed) + "\n") << "the second run's pair, whole";
    EXPECT_EQ(zbtest::readFile(waiting), "waiting for " + folder.string() +
                                             ", which another process holds, to put the export in it (at most 30 s)");
    AnimRecording::sharedRecording()->deleteFilesForVideoEncoding();
}

// Both folders an export's files are placed in (the app's own in its
// caches, and the one a script names) get each copy on the disk before it
// takes its name there, and the folder's names after the last rename.
TEST(RecordingScriptTest, BothExportFoldersGetTheCopiesOnTheDiskBeforeTheirNames) {
    useRecordingDevice(true);
    const fs::path dir = sharedTestDir();
    const std::string red = redFrame(dir);
    const fs::path folder = dir / "video";
    std::vector<std::pair<std::string, fs::path>> calls;  // "sync" or "rename to", and the path
    foundation::setSyncFunctionForTesting([&](const fs::path& path, int fd) {
        calls.emplace_back("sync", path);
        return ::fsync(fd) == 0 ? 0 : errno;
    });
    foundation::setRenameFunctionForTesting([&](const fs::path& from, const fs::path& to) {
        const bool flushed =
            std::find(calls.begin(), calls.end(), std::make_pair(std::string("sync"), from)) != calls.end();
        calls.emplace_back(flushed ? "rename of a flushed file to" : "rename to", to);
        return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    });
    RecordingScript script({0.5, 2.5}, pressRecordButton, folder);
    runRecordingOf(script, {red});
    foundation::setSyncFunctionForTesting(nullptr);
    foundation::setRenameFunctionForTesting(nullptr);
    ASSERT_TRUE(script.errors().empty()) << script.errors().front();
    for (const fs::path& place : {AnimRecording::documentsPathAR(), folder}) {
        SCOPED_TRACE(place.string());
        std::vector<std::string> names;
        bool folderFlushedAfter = false;
        for (const auto& [call, path] : calls) {
            if (call != "sync" && path.parent_path() == place) {
                names.push_back(call + " " + path.filename().string());
                folderFlushedAfter = false;
            } else if (call == "sync" && path == place) {
                folderFlushedAfter = true;
            }
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"rename of a flushed file to AR_Audio.wav",
                                                   "rename of a flushed file to AR_Video.mp4"}));
        EXPECT_TRUE(folderFlushedAfter);
    }
    AnimRecording::sharedRecording()->deleteFilesForVideoEncoding();
}

// An export folder whose file system gives its files no second name (as
// vfat and exFAT do): the files it held are moved aside while the copies
// take their names, and given back when one cannot. The refusal is the
// kernel's own: the earlier files belong to another user and may not be
// written, and a child process that may no longer override file
// permissions or ownership is refused links to them. Where the system does
// not refuse such links (or the test may not give the files away), it is
// skipped.
TEST(RecordingScriptTest, AFolderWithoutSecondNamesForItsFilesTakesTheCopiesAndGivesBackWhatItHeld) {
    using Files = std::map<std::string, std::string>;
    struct Case {
        const char* name;
        bool soundIsAFolder;  // so that the sound's copy cannot take its name
        Files before;
        std::vector<std::string> errors;
        Files after;  // a copy of the export as "new" (its content differs from every earlier one)
    };
    const fs::path dir = sharedTestDir();
    const Files earlierMpeg4{{"AR_Video.mp4", "an earlier video"}, {"AR_Audio.wav", "its sound"}};
    const Case cases[] = {
        {"over an earlier export", false, earlierMpeg4, {}, {{"AR_Video.mp4", "new"}, {"AR_Audio.wav", "new"}}},
        {"over an earlier video, the sound's copy stopped by a folder",
         true,
         {{"AR_Video.mp4", "an earlier video"}},
         {"cannot put the new file in the place of " + (dir / "video-2" / AnimRecording::kAudioFileName).string() +
          ": Is a directory"},
         {{"AR_Video.mp4", "an earlier video"}}},
    };
    const std::string red = redFrame(dir);
    const uid_t someoneElse = 65534;
    for (int run = 1; const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto ownFolder = caseFolder(dir, run++, c.name);
        if (!ownFolder) continue;
        const fs::path& folder = *ownFolder;
        if (c.soundIsAFolder) fs::create_directories(folder / AnimRecording::kAudioFileName);
        for (const auto& [name, content] : c.before) {
            zbtest::writeFile(folder / name, content);
            fs::permissions(folder / name, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                               fs::perms::others_read);
            if (::chown((folder / name).c_str(), someoneElse, someoneElse) != 0)
                GTEST_SKIP() << "cannot give a file to another user: " << std::strerror(errno);
        }
        const auto childReport = reportOfChild(c.name, [&](std::ofstream& said) {
            const fs::path probe = folder / "probe";
            if (!giveUpCapabilities({CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})) {
                said << "links not refused: " << std::strerror(errno) << "\n";
            } else if (::link((folder / "AR_Video.mp4").c_str(), probe.c_str()) == 0) {
                ::unlink(probe.c_str());
                said << "links not refused: the system links files of another user\n";
            } else {
                said << "link: " << std::strerror(errno) << "\n";
                useRecordingDevice(true);
                RecordingScript script({0.5, 2.5}, pressRecordButton, folder);
                runRecordingOf(script, {red});
                said << "pressed " << script.pressedStart() << script.pressedStop() << "\n";
                for (const auto& e : script.errors()) said << e << "\n";
                said << "exported " << script.exportedFiles().size() << "\n";
            }
        });
        ASSERT_TRUE(childReport) << "the child did not end on its own";
        const std::string& said = *childReport;
        if (said.rfind("links not refused: ", 0) == 0) GTEST_SKIP() << said;
        std::string expected = "link: Operation not permitted\npressed 11\n";
        for (const auto& e : c.errors) expected += e + "\n";
        expected += "exported " + std::to_string(c.errors.empty() ? c.after.size() : 0) + "\n";
        EXPECT_EQ(said, expected);
        Files after = filesIn(folder);
        for (auto& [name, content] : after) {
            bool earlier = false;
            for (const auto& [oldName, oldContent] : c.before) earlier = earlier || content == oldContent;
            if (!earlier && fs::is_regular_file(folder / name)) content = "new";
        }
        if (c.soundIsAFolder) after.erase(AnimRecording::kAudioFileName);
        EXPECT_EQ(after, c.after);
    }
}

}  // namespace

namespace {

// `folder`'s lock held alone through an open file description of its own,
// as another process holds it; none when it cannot be.
std::optional<foundation::FileLock> holdAsAnother(const fs::path& folder) {
    auto lock = foundation::FileLock::onFolder(folder);
    if (lock.hasValue() && lock->tryHold(foundation::FileLock::Mode::Alone).valueOr(false)) return lock.releaseValue();
    return std::nullopt;
}

// Each wait of an export or of the start's clean-up for a folder another
// holder keeps: the work returns to the main loop while it waits, so a tap
// the loop serves meanwhile (a timer) runs outside it, not inside the half
// done work; once the other lets go (at that tap), the work goes on and is
// done. An export cancelled at the tap places nothing: the pair an earlier
// run left in the export folder stays whole, and the wait ends then, also
// while the other still holds the folder. A second export of the
// recording asked for while the first waits is answered once the first is
// over, with its outcome. On the manual clock, the waits counting on it.
TEST(RecordingScriptTest, AWaitForAFolderRunsNoTapInsideTheExportOrTheCleanUp) {
    useRecordingDevice(true);
    const fs::path dir = sharedTestDir();
    const std::string red = redFrame(dir);
    const fs::path exportTo = dir / "waited";
    const fs::path ownFolder = AnimRecording::documentsPathAR();
    auto& loop = foundation::RunLoop::main();
    enum class Act { StopPress, RemoveLastExport, StartCleanUp };
    // What else happens while the work waits.
    enum class Meanwhile { Nothing, CancelAtTheTap, CancelAtTheTapStillHeld, SecondExport };
    struct Case {
        const char* name;
        fs::path held;
        Act act;
        // The tap also switches apps, which lets the shared recording go.
        bool switchesApps = false;
        Meanwhile meanwhile = Meanwhile::Nothing;
    };
    const Case cases[] = {
        {"the --export folder", exportTo, Act::StopPress},
        {"the export folder in the caches", ownFolder, Act::StopPress},
        {"the export folder in the caches, across a switch of apps", ownFolder, Act::StopPress, true},
        {"the export folder in the caches, the export cancelled at the tap", ownFolder, Act::StopPress, false,
         Meanwhile::CancelAtTheTap},
        {"the export folder in the caches, the export cancelled at the tap, the folder still held", ownFolder,
         Act::StopPress, false, Meanwhile::CancelAtTheTapStillHeld},
        {"the export folder in the caches, a second export asked for", ownFolder, Act::StopPress, false,
         Meanwhile::SecondExport},
        {"the last export's removal", ownFolder, Act::RemoveLastExport},
        {"the start's clean-up", ownFolder, Act::StartCleanUp},
    };
    const fs::path leftover = ownFolder / ".AR_Video.mp4.part-0123456789ab";
    using Files = std::map<std::string, std::string>;
    const Files earlierPair{{AnimRecording::kMpeg4VideoFileName, "an earlier run's video"},
                            {AnimRecording::kAudioFileName, "its sound"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(exportTo);
        fs::create_directories(exportTo);
        fs::create_directories(ownFolder);
        const bool cancels =
            c.meanwhile == Meanwhile::CancelAtTheTap || c.meanwhile == Meanwhile::CancelAtTheTapStillHeld;
        if (cancels)
            for (const auto& [name, content] : earlierPair) zbtest::writeFile(ownFolder / name, content);
        RecordingScript script({0.5, 2.5}, pressRecordButton, exportTo);
        if (c.act == Act::StopPress) {
            // Up to just before the stop's press.
            script.start();
            loop.runFor(0.6);
            for (int i = 0; i < 18; ++i) {
                AnimRecording::sharedRecording()->addImage(red);
                loop.runFor(0.1);
            }
        } else if (c.act == Act::RemoveLastExport) {
            runRecordingOf(script, {red});
            ASSERT_TRUE(script.exportDone()) << script.errors().front();
            ASSERT_TRUE(fs::exists(ownFolder / AnimRecording::kMpeg4VideoFileName));
        } else {
            zbtest::writeFile(leftover, "a cut-off export's video");
        }
        auto other = holdAsAnother(c.held);
        ASSERT_TRUE(other.has_value());
        // The tap, while the work waits: it notes whether it runs inside
        // the work, and the other holder lets go then.
        bool inside = false;
        std::optional<bool> tappedInside;
        const int tapper = 0;
        loop.performAfter(&tapper, "tap", 0.4, [&] {
            tappedInside = inside;
            if (c.switchesApps) AnimRecording::releaseSharedRecording();
            if (cancels) AnimRecording::sharedRecording()->setCancelVideoConversion(true);
            if (c.meanwhile != Meanwhile::CancelAtTheTapStillHeld) other.reset();
        });
        // The second export's answer: whether the first was over by then,
        // and the outcome it gave.
        std::optional<bool> secondAfterTheFirst;
        int secondStatus = AnimRecording::kVideoConvertNever;
        inside = true;
        if (c.act == Act::StopPress) loop.runFor(0.2);  // the stop's press, at 2.5 s
        else if (c.act == Act::RemoveLastExport) AnimRecording::sharedRecording()->deleteFilesForVideoEncoding();
        else AnimRecording::removeUnfinishedExport();
        if (c.meanwhile == Meanwhile::SecondExport) {
            const auto recording = AnimRecording::sharedRecording();
            recording->writeFilesForVideoEncoding({}, [&, recording] {
                secondAfterTheFirst = tappedInside.has_value() && !script.exporting();
                secondStatus = recording->videoConvertStatus();
            });
        }
        inside = false;
        loop.runFor(2);
        script.finish();
        loop.cancelAll(&tapper);
        ASSERT_TRUE(tappedInside.has_value()) << "the tap ran";
        EXPECT_FALSE(*tappedInside) << "the tap ran inside the work, which waited for " << c.held;
        other.reset();
        if (c.meanwhile == Meanwhile::SecondExport) {
            ASSERT_TRUE(secondAfterTheFirst.has_value()) << "the second export was answered";
            EXPECT_TRUE(*secondAfterTheFirst) << "the second export was answered before the first was over";
            EXPECT_EQ(secondStatus, AnimRecording::kVideoConvertFinished);
        }
        if (cancels) {
            EXPECT_EQ(script.errors(), std::vector<std::string>{"the export failed: cancelled"});
            EXPECT_EQ(filesIn(ownFolder), earlierPair) << "the earlier pair stays whole, nothing placed beside it";
            EXPECT_EQ(filesIn(exportTo), Files{});
            fs::remove_all(ownFolder);
        } else if (c.act == Act::StopPress) {
            EXPECT_TRUE(script.exportDone()) << (script.errors().empty() ? "" : script.errors().front());
            EXPECT_EQ(namesIn(exportTo), (std::vector<std::string>{"AR_Audio.wav", "AR_Video.mp4"}));
            EXPECT_TRUE(fs::exists(ownFolder / AnimRecording::kMpeg4VideoFileName));
            AnimRecording::sharedRecording()->deleteFilesForVideoEncoding();
        } else if (c.act == Act::RemoveLastExport) {
            EXPECT_FALSE(fs::exists(ownFolder / AnimRecording::kMpeg4VideoFileName)) << "the last export went";
        } else {
            EXPECT_FALSE(fs::exists(leftover)) << "what the cut-off export left went";
        }
    }
}

}  // namespace
