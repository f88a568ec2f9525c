// A `zibbo` run beside another process that holds the lock of a folder the
// run needs (the preferences folder, the export folder in the caches, an
// --export folder): the run says on its error output what it waits for,
// and its seconds and a termination request still end it, with its summary.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "MainCommandSupport.h"
#include "support/TestSupport.h"

#ifdef ZIBBO_BIN

namespace fs = std::filesystem;

namespace {

using maincommand::finish;
using maincommand::hasEnded;
using maincommand::MainCommandTest;
using maincommand::start;

bool says(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Another process that holds `folder`'s lock alone (flock) from its making
// until its end.
class LockHolder {
public:
    explicit LockHolder(const fs::path& folder) {
        const std::string path = folder.string();
        int ready[2], hold[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) return;
        if (::pipe2(hold, O_CLOEXEC) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(hold[1]);
            const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
            char c = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
            (void)!::write(ready[1], &c, 1);
            // Until the test lets go (its end of the pipe closes).
            (void)!::read(hold[0], &c, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(hold[0]);
        char c = 0;
        held_ = pid_ > 0 && ::read(ready[0], &c, 1) == 1 && c == 'y';
        ::close(ready[0]);
        holdFd_ = hold[1];
    }
    ~LockHolder() { letGo(); }
    // The holder lets go and ends.
    void letGo() {
        if (holdFd_ >= 0) ::close(holdFd_);
        holdFd_ = -1;
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    bool held() const { return held_; }

private:
    pid_t pid_ = -1;
    int holdFd_ = -1;
    bool held_ = false;
};

enum class Ending { Seconds, Signal };

struct HeldLockCase {
    const char* name;
    // The folder held, under the test's folder.
    const char* folder;
    // What the run waits for it to do, as its line says.
    const char* purpose;
    // The run records app seconds 1 to 2 and exports them into the folder
    // "export".
    bool exports;
    // The run's --seconds when they end it: room for the launch's clean-up,
    // or the export, to begin waiting before them on a slow, busy machine
    // (the preferences' last store waits at the end in any case).
    const char* seconds;
    // The run's status and what its output says when its seconds end it.
    int statusBySeconds;
    const char* saidBySeconds;
};

// Ends a run still going after `seconds` of real time, as a stuck run would
// keep the test waiting for good; answers whether it ended by itself.
bool endsWithin(pid_t pid, double seconds) {
    if (zbtest::waitUntil([&] { return hasEnded(pid); }, seconds)) return true;
    ::kill(pid, SIGKILL);
    return false;
}

// Each lock held from before the start to the end of the run, on the real
// clock: --seconds ends the run (an export it was waiting to make fails, the
// preferences it could not store are said), and so does SIGTERM once the
// run has said what it waits for, with the summary's "ended by a signal".
TEST_F(MainCommandTest, ALockAnotherProcessHoldsIsSaidAndTheRunStillEndsBySecondsAndBySignal) {
    const fs::path home = dir_.path() / "home";
    const fs::path exportDir = dir_.path() / "export";
    const fs::path mic = maincommand::silenceOf(dir_.path(), 10);
    ASSERT_TRUE(fs::exists(mic));
    ASSERT_TRUE(maincommand::answeredFirstRun(home, mic, dir_.path()));
    fs::create_directories(home / "Library" / "Caches" / "kxarc");
    fs::create_directories(exportDir);

    const HeldLockCase cases[] = {
        {"Preferences", "home/Library/Preferences", "to store the preferences", false, "4", 1,
         "zibbo: the preferences could not be stored: another process holds "},
        {"ExportFolder", "home/Library/Caches/kxarc", "to finish what a run cut off there", false, "8", 0, ""},
        {"ExportOption", "export", "to put the export in it", true, "12", 1,
         "zibbo: recording: the run ended while waiting for "},
    };
    int run = 0;
    for (const auto& c : cases) {
        for (const Ending ending : {Ending::Seconds, Ending::Signal}) {
            const bool bySignal = ending == Ending::Signal;
            SCOPED_TRACE(std::string(c.name) + (bySignal ? " by a signal" : " by --seconds"));
            const fs::path folder = dir_.path() / c.folder;
            LockHolder holder(folder);
            ASSERT_TRUE(holder.held());
            const fs::path outDir = dir_.path() / ("out-" + std::to_string(++run));
            const fs::path said = dir_.path() / ("said-" + std::to_string(run) + ".txt");
            std::vector<std::string> args{"--headless", "--seconds", bySignal ? "600" : c.seconds, "--home", home.string(),
                                          "--config", ZIBBO_CONFIG, "--mic", mic.string(), "--out", outDir.string()};
            if (c.exports) args.insert(args.end(), {"--record", "1:2", "--export", exportDir.string()});
            const pid_t pid = start(args, said);
            ASSERT_GT(pid, 0);
            const std::string waiting =
                "zibbo: waiting for " + folder.string() + ", which another process holds, " + c.purpose + " (at most ";
            if (bySignal) {
                EXPECT_TRUE(maincommand::waitWhileRunning(pid, [&] { return says(zbtest::readFile(said), waiting); }))
                    << zbtest::readFile(said);
                ::kill(pid, SIGTERM);
            }
            ASSERT_TRUE(endsWithin(pid, 120)) << "the run ended by itself\n" << zbtest::readFile(said);
            const int status = finish(pid);
            const std::string output = zbtest::readFile(said);
            EXPECT_TRUE(says(output, waiting)) << output;
            const std::string summary = zbtest::readFile(outDir / "summary.txt");
            EXPECT_TRUE(says(output, "\nsummary: ")) << output;
            if (bySignal) {
                EXPECT_TRUE(says(summary, "(ended by a signal)")) << summary;
            } else {
                EXPECT_EQ(status, c.statusBySeconds) << output;
                EXPECT_TRUE(says(output, c.saidBySeconds)) << output;
                EXPECT_FALSE(says(summary, "(ended by a signal)")) << summary;
            }
        }
    }
}

// With app time as fast as it can, a wait for a folder that another process
// holds (the start's clean-up's for the export folder, the export's for its
// --export folder) holds app time still: the holder lets go once the run has
// said what it waits for, and the run then exports within its seconds.
TEST_F(MainCommandTest, AFastRunsAppTimeStandsStillWhileItWaitsForAFolder) {
    const fs::path home = dir_.path() / "home";
    const fs::path exportDir = dir_.path() / "export";
    const fs::path mic = maincommand::silenceOf(dir_.path(), 10);
    ASSERT_TRUE(maincommand::answeredFirstRun(home, mic, dir_.path()));
    fs::create_directories(home / "Library" / "Caches" / "kxarc");
    fs::create_directories(exportDir);
    const struct {
        const char* folder;  // under the test's folder
        const char* purpose;
    } cases[] = {
        {"home/Library/Caches/kxarc", "to finish what a run cut off there"},
        {"export", "to put the export in it"},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const fs::path folder = dir_.path() / c.folder;
        LockHolder holder(folder);
        ASSERT_TRUE(holder.held());
        const fs::path outDir = dir_.path() / ("fast-out-" + std::to_string(++run));
        const fs::path said = dir_.path() / ("fast-said-" + std::to_string(run) + ".txt");
        const pid_t pid = start({"--headless", "--fast", "--seconds", "5", "--home", home.string(), "--config",
                                 ZIBBO_CONFIG, "--mic", mic.string(), "--out", outDir.string(), "--record", "1:2",
                                 "--export", exportDir.string()},
                                said);
        ASSERT_GT(pid, 0);
        const std::string waiting =
            "zibbo: waiting for " + folder.string() + ", which another process holds, " + c.purpose + " (at most ";
        EXPECT_TRUE(maincommand::waitWhileRunning(pid, [&] { return says(zbtest::readFile(said), waiting); }))
            << zbtest::readFile(said);
        holder.letGo();
        ASSERT_TRUE(endsWithin(pid, 120)) << zbtest::readFile(said);
        EXPECT_EQ(finish(pid), 0) << zbtest::readFile(said);
        const std::string summary = zbtest::readFile(outDir / "summary.txt");
        EXPECT_TRUE(says(summary, "\nexported: " + (exportDir / "AR_Video.mp4").string() + "\n")) << summary;
        EXPECT_TRUE(says(summary, "app time: 5 s (fast)\n")) << summary;
    }
}

}  // namespace

#endif
