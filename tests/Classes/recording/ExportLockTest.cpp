// The export lock at a start: the clean-up of what a cut-off export left,
// and the shared hold every running instance keeps on the lock. Each case
// runs in a child process of its own (this program started anew), whose
// lock ends with it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "Classes/recording/AnimRecording.h"
#include "Classes/recording/ExportPlacing.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/FileLock.h"
#include "platform/foundation/LockWaitContext.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "support/ChildTest.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

fs::path exportLockPath() { return foundation::AppHome::caches() / ExportPlacing::kExportLockFileName; }

// Whether some instance holds the export lock shared: no exclusive hold is
// possible, a shared one is. What this takes, it lets go at once.
bool exportLockHeldShared() {
    const int fd = ::open(exportLockPath().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool shared = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && ::flock(fd, LOCK_SH | LOCK_NB) == 0;
    ::close(fd);
    return shared;
}

// The export folder's names, sorted, joined by spaces.
std::string namesInExportFolder() {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(AnimRecording::documentsPathAR(), ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const auto& name : names) joined += (joined.empty() ? "" : " ") + name;
    return joined;
}

// What an export left in the export folder: its video under its writing
// name and its sound.
void leaveAnExportBehind() {
    const fs::path folder = AnimRecording::documentsPathAR();
    fs::remove_all(folder);
    for (const char* name : {".AR_Video.mp4.part-0123456789ab", "AR_Audio.wav"})
        zbtest::writeFile(folder / name, "what the export wrote");
}

// Where a child writes what it has to say.
fs::path childReport() { return foundation::AppHome::home() / "child-report.txt"; }

// Runs the current test's part `part` in a child process and answers what
// it said, or an empty optional when it did not end by itself (a start that
// waits for ever ends by its alarm).
std::optional<std::string> reportOfChild(const std::string& part) {
    fs::remove(childReport());
    if (zbtest::runChild(part) != 0) return std::nullopt;
    return zbtest::readFile(childReport());
}

// A lock file the instance may only read (on a read-only mount, where not
// even the superuser writes it) or a folder at its name: a start still
// cleans up what a cut-off export left, and holds the lock shared. The
// read-only case is skipped where the test may not mount.
TEST(ExportLockTest, AStartCleansUpWhereTheLockCanOnlyBeRead) {
    struct Case {
        const char* name;
        bool folder;
        const char* whyNotWritten;
    };
    const Case cases[] = {
        {"a folder at its name", true, "Is a directory"},
        {"a file on a read-only mount", false, "Read-only file system"},  // last: it may be skipped
    };
    if (const auto part = zbtest::childPart()) {
        for (const auto& c : cases) {
            if (*part != c.name) continue;
            ::alarm(30);
            std::ofstream out(childReport());
            const fs::path lock = exportLockPath();
            if (!c.folder &&
                (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                 ::mount(lock.c_str(), lock.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
                 ::mount(nullptr, lock.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)) {
                out << "cannot mount: " << std::strerror(errno) << "\n";
                return;
            }
            const int fd = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
            out << "read-write: " << (fd < 0 ? std::strerror(errno) : "opened") << "\n";
            AnimRecording::removeUnfinishedExport();
            out << "left: " << namesInExportFolder() << "\n";
            out << "held: " << exportLockHeldShared() << "\n";
        }
        return;
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path lock = exportLockPath();
        fs::remove_all(lock);
        if (c.folder) fs::create_directories(lock);
        else zbtest::writeFile(lock, "");
        leaveAnExportBehind();
        const auto said = reportOfChild(c.name);
        ASSERT_TRUE(said.has_value());
        // (The cases before it have run.)
        if (said->rfind("cannot mount: ", 0) == 0) GTEST_SKIP() << *said;
        EXPECT_EQ(*said, std::string("read-write: ") + c.whyNotWritten + "\nleft: \nheld: 1\n");
    }
}

// Another instance holds the lock alone at this start: it is cleaning up
// itself, or it was stopped in the middle of it. The start neither cleans
// (what the folder holds may be that instance's export) nor waits: it goes
// on, and holds the lock shared once the other lets go; when the other
// keeps it for 30 s, the start gives up waiting and says so. A fast run's
// wait counts real time, not app time: its app time runs far ahead, and
// such a run still takes the lock once the other lets go.
TEST(ExportLockTest, AStartWhileAnotherInstanceHoldsTheLockAloneGoesOnAndSharesItOnceFree) {
    struct Case {
        const char* name;
        double otherLetsGoAfter;  // app seconds
        bool fast;                // the waits count real time
        bool held;
        const char* logged;
    };
    const Case cases[] = {
        {"the other lets go after 5 s", 5, false, true, ""},
        {"the other keeps it", 31, false, false,
         "Recorder: another instance kept the export lock to itself; this one goes on without it\n"},
        {"a fast run: the other lets go after 60 s of app time", 60, true, true, ""},
    };
    auto& loop = foundation::RunLoop::main();
    if (const auto part = zbtest::childPart()) {
        for (const auto& c : cases) {
            if (*part != c.name) continue;
            ::alarm(30);
            std::ofstream out(childReport());
            std::string logged;
            foundation::Log::setSink([&logged](const std::string& line) {
                if (line.rfind("Recorder: ", 0) == 0) logged += line + "\n";
            });
            foundation::LockWaitContext::current().countRealTime(c.fast);
            fs::create_directories(exportLockPath().parent_path());
            const int other = ::open(exportLockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (other < 0 || ::flock(other, LOCK_EX) != 0) {
                out << "cannot lock: " << std::strerror(errno) << "\n";
                return;
            }
            AnimRecording::removeUnfinishedExport();
            out << "left: " << namesInExportFolder() << "\n";
            loop.runFor(c.otherLetsGoAfter);
            ::close(other);
            out << "held at once: " << exportLockHeldShared() << "\n";
            // A real-time wait tries again on a timer of the system's.
            if (c.fast) loop.runUntil([] { return exportLockHeldShared(); }, 5);
            else loop.runFor(1);
            out << "held: " << exportLockHeldShared() << "\n" << logged;
            foundation::Log::setSink(nullptr);
        }
        return;
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        leaveAnExportBehind();
        const auto said = reportOfChild(c.name);
        ASSERT_TRUE(said.has_value()) << "the start waited for the other instance";
        EXPECT_EQ(*said, std::string("left: .AR_Video.mp4.part-0123456789ab AR_Audio.wav\nheld at once: 0\nheld: ") +
                             (c.held ? "1" : "0") + "\n" + c.logged);
    }
}

// Each instance exports in a working folder of its own, locked while the
// instance runs. A start that finds no other instance running removes the
// working folders that ended instances left (and the frame cache earlier
// versions shared in the caches), and leaves one still locked (an instance
// that went on without the export lock) to its owner.
TEST(ExportLockTest, AStartRemovesTheWorkingFoldersOfEndedInstancesOnly) {
    const fs::path sharedFrameCache = foundation::AppHome::caches() / AnimRecording::kFrameCacheFolder;
    zbtest::writeFile(sharedFrameCache / "VideoFrame000.jpg", "a frame");
    const fs::path tmp = foundation::AppHome::tmp();
    const fs::path ended = tmp / ".kxarc.run-0123456789ab";
    const fs::path running = tmp / ".kxarc.run-ba9876543210";
    const fs::path unrelated = tmp / "kxarc.run-0123456789ab";
    for (const auto& folder : {ended, running, unrelated}) zbtest::writeFile(folder / "AR_Audio.wav", "a sound");
    const int held = ::open(running.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0) << std::strerror(errno);
    AnimRecording::removeUnfinishedExport();
    ::close(held);
    EXPECT_FALSE(fs::exists(ended));
    EXPECT_FALSE(fs::exists(sharedFrameCache));
    EXPECT_TRUE(fs::exists(running / "AR_Audio.wav"));
    EXPECT_TRUE(fs::exists(unrelated / "AR_Audio.wav"));
}

}  // namespace

namespace {

// A start after an export killed in the middle of placing its files in the
// export folder (stopped after its first rename, as a kill would stop it):
// the start finishes the placing, and the folder holds the new export
// whole, its sound with it, and nothing beside them.
TEST(ExportLockTest, AStartFinishesAPlacingAKillCutOff) {
    const fs::path folder = AnimRecording::documentsPathAR();
    fs::remove_all(folder);
    zbtest::writeFile(folder / AnimRecording::kMpeg4VideoFileName, "an earlier video");
    zbtest::writeFile(folder / AnimRecording::kAudioFileName, "its sound");
    std::vector<foundation::Placement> staged;
    for (const char* name : {AnimRecording::kAudioFileName, AnimRecording::kMpeg4VideoFileName}) {
        staged.push_back({foundation::stagedNameFor(folder / name), folder / name});
        zbtest::writeFile(staged.back().staged, std::string("the new ") + name);
    }
    {
        auto lock = foundation::FileLock::onFolder(folder);
        ASSERT_TRUE(lock.hasValue() && lock->hold(foundation::FileLock::Mode::Alone).hasValue());
        // The journal, two second names, the sound's rename: then the kill.
        foundation::setPlacingStepFunctionForTesting([](const fs::path&, int step) { return step < 4; });
        EXPECT_TRUE(foundation::placeTogether(*lock, staged, ExportPlacing::placedNames()).isError());
        foundation::setPlacingStepFunctionForTesting(nullptr);
    }
    EXPECT_EQ(zbtest::readFile(folder / AnimRecording::kMpeg4VideoFileName), "an earlier video");
    AnimRecording::removeUnfinishedExport();
    EXPECT_EQ(namesInExportFolder(), "AR_Audio.wav AR_Video.mp4");
    EXPECT_EQ(zbtest::readFile(folder / AnimRecording::kMpeg4VideoFileName), "the new AR_Video.mp4");
    EXPECT_EQ(zbtest::readFile(folder / AnimRecording::kAudioFileName), "the new AR_Audio.wav");
}

}  // namespace

namespace {

// The start's clean-up holds each lock across the removal it guards. Just
// before it removes something (the seam), another instance tries to take
// the lock that guards it, as that instance would to work there: an ended
// instance's working folder (as one making its working folder under that
// name locks it), and the export folder (as one placing its pair there
// locks it). Where the other gets the lock then, it does its work at once;
// else it does it once the clean-up is over. Either way its work is whole
// at the end: its file in the working folder, its pair in the export
// folder.
TEST(ExportLockTest, TheCleanUpHoldsEachLockAcrossTheRemovalItGuards) {
    const fs::path exportFolder = AnimRecording::documentsPathAR();
    const fs::path ended = foundation::AppHome::tmp() / ".kxarc.run-0123456789ab";
    struct Case {
        const char* name;
        fs::path guarded;  // the folder whose lock guards the removal
        std::function<void(const foundation::FileLock&)> work;  // with that lock held alone
        std::function<std::string()> worked;
    };
    const auto placePair = [&](const foundation::FileLock& lock) {
        std::vector<foundation::Placement> staged;
        for (const char* name : {AnimRecording::kAudioFileName, AnimRecording::kMpeg4VideoFileName}) {
            staged.push_back(
                {foundation::stagedNameFor(exportFolder / name), exportFolder / name});
            zbtest::writeFile(staged.back().staged, std::string("the other's ") + name);
        }
        ASSERT_TRUE(foundation::placeTogether(lock, staged, ExportPlacing::placedNames()).hasValue());
    };
    const Case cases[] = {
        {"an ended instance's working folder", ended,
         [&](const foundation::FileLock&) { zbtest::writeFile(ended / "AR_Audio.wav", "the other's sound"); },
         [&] { return zbtest::readFile(ended / "AR_Audio.wav"); }},
        {"the export folder", exportFolder, placePair,
         [&] {
             return namesInExportFolder() + ": " + zbtest::readFile(exportFolder / AnimRecording::kAudioFileName) +
                    ", " + zbtest::readFile(exportFolder / AnimRecording::kMpeg4VideoFileName);
         }},
    };
    const std::string whole[] = {"the other's sound",
                                 "AR_Audio.wav AR_Video.mp4: the other's AR_Audio.wav, the other's AR_Video.mp4"};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        leaveAnExportBehind();
        fs::remove_all(ended);
        zbtest::writeFile(ended / "AR_Video.mp4", "an ended instance's video");
        // The other instance's lock of the folder (another holder, though
        // in this process): held alone, or none while someone else holds it.
        const auto otherHold = [&]() -> std::optional<foundation::FileLock> {
            auto lock = foundation::FileLock::onFolder(c.guarded);
            if (lock.hasValue() && lock->tryHold(foundation::FileLock::Mode::Alone).valueOr(false))
                return lock.releaseValue();
            return std::nullopt;
        };
        bool worked = false;
        ExportPlacing::setCleanUpRemovalForTesting([&](const fs::path& removing) {
            if (worked || (removing != c.guarded && removing.parent_path() != c.guarded)) return;
            if (const auto other = otherHold()) {
                c.work(*other);
                worked = true;
            }
        });
        AnimRecording::removeUnfinishedExport();
        ExportPlacing::setCleanUpRemovalForTesting(nullptr);
        if (!worked) {
            fs::create_directories(c.guarded);
            const auto other = otherHold();
            ASSERT_TRUE(other.has_value()) << "the clean-up let go of the lock";
            c.work(*other);
        }
        EXPECT_EQ(c.worked(), whole[i]);
    }
}

}  // namespace
