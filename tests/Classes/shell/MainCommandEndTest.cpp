// How a `zibbo` run ends and what its summary tells: a summary that cannot
// be written is said on the error output and the status is not 0; a signal
// that comes once the summary is out leaves the status the summary gives; an
// interrupt that was ignored when the app started stays ignored; a
// microphone file that shrinks while it plays is named; a sanitizer's report
// reaches the run's error output.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "Classes/shell/LaunchUrlChannel.h"
#include "MainCommandSupport.h"
#include "platform/audio/WavFile.h"
#include "support/TestSupport.h"

#ifdef ZIBBO_BIN

namespace fs = std::filesystem;

namespace {

using maincommand::finish;
using maincommand::FreshHomes;
using maincommand::MainCommandTest;

bool endMentions(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Waits until `ready()` holds, looking again whenever something in `folder`
// is made, written or renamed; false when nothing changes there for two
// minutes.
bool waitInFolder(const fs::path& folder, const std::function<bool()>& ready) {
    const int watch = ::inotify_init1(IN_CLOEXEC);
    if (watch < 0 || ::inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
        if (watch >= 0) ::close(watch);
        return false;
    }
    bool done = ready();
    while (!done) {
        pollfd changed{watch, POLLIN, 0};
        if (::poll(&changed, 1, 120000) != 1) break;
        char events[4096];
        (void)!::read(watch, events, sizeof events);
        done = ready();
    }
    ::close(watch);
    return done;
}

// The build's resources, linked one by one into `folder`, with a pipe that
// no one writes in place of the frames' archive: the first-run extraction
// waits on it for as long as the pipe has no writer, and the run's process
// with it once its summary is out.
fs::path resourcesWithAStuckArchive(const fs::path& folder, fs::path& archive) {
    fs::create_directories(folder);
    for (const auto& e : fs::directory_iterator(ZIBBO_RESOURCES))
        fs::create_symlink(e.path(), folder / e.path().filename());
    archive = folder / "AnimationsZibbo.7z";
    fs::remove(archive);
    EXPECT_EQ(::mkfifo(archive.c_str(), 0600), 0);
    return folder;
}

// Lets a reader that waits on the pipe go on: it reads its end at once.
void releasePipe(const fs::path& pipe) {
    const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
}

// The process has not ended (it is no zombie waiting to be reaped).
bool stillRunning(pid_t pid) {
    const std::string stat = zbtest::readFile("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// The output folder is a disk with no room left (a small file system of its
// own, mounted in a mount namespace of the command's, so that it ends with
// the command, and filled up first): the summary cannot be written. The
// command says so on its error output, prints the summary saying that it was
// not written, leaves no empty summary file and ends with 1. Where the test
// may not mount one, it is skipped.
TEST_F(MainCommandTest, ASummaryThatCannotBeWrittenIsSaidOnTheErrorOutputAndTheStatusIsOne) {
    const fs::path outDir = dir_.path() / "out";
    fs::create_directories(outDir);
    const fs::path printed = dir_.path() / "printed.txt";
    const fs::path errors = dir_.path() / "errors.txt";
    const fs::path listing = dir_.path() / "listing.txt";
    const std::string script =
        "mount -t tmpfs -o size=64k zbtest \"$0\" || { echo cannot mount >&2; exit 99; }; "
        "head -c 1048576 /dev/zero >\"$0/fill\" 2>/dev/null; "
        "\"$@\" 2>'" + errors.string() + "'; status=$?; ls -A \"$0\" >'" + listing.string() + "'; exit $status";
    maincommand::startPrepared(dir_.path() / "home");
    const int status = finish(maincommand::spawnCommand(
        {"unshare", "-m", "sh", "-c", script, outDir.string(), maincommand::zibboBin(), "--headless", "--fast",
         "--seconds", "2", "--home", (dir_.path() / "home").string(), "--config", ZIBBO_CONFIG, "--out",
         outDir.string()},
        printed));
    const std::string said = zbtest::readFile(printed);
    if (status == 99 || said.rfind("cannot mount", 0) == 0) GTEST_SKIP() << said;
    const std::string summaryFile = (outDir / "summary.txt").string();
    const std::string why = "cannot write " + summaryFile + ": No space left on device";
    EXPECT_EQ(status, 1) << said << zbtest::readFile(errors);
    EXPECT_TRUE(endMentions(zbtest::readFile(errors), "zibbo: the summary could not be written: " + why + "\n"))
        << zbtest::readFile(errors);
    EXPECT_TRUE(endMentions(said, "launch: done\n")) << said;
    EXPECT_TRUE(endMentions(said, "exit status: 1 (the summary could not be written: " + why + ")\n")) << said;
    EXPECT_TRUE(endMentions(said, "\nsummary: not written to " + summaryFile + "\n")) << said;
    EXPECT_EQ(zbtest::readFile(listing), "fill\n") << "no summary file, not even an empty one";
}

// A termination request that comes once the summary is printed, while the
// command still waits for a first-run extraction that the run cut short,
// ends the process with the status the summary gives, not by the signal.
TEST_F(MainCommandTest, ASignalAfterTheSummaryLeavesTheSummarysStatus) {
    fs::path archive;
    const fs::path resources = resourcesWithAStuckArchive(dir_.path() / "resources", archive);
    const fs::path outDir = dir_.path() / "out";
    const fs::path printed = dir_.path() / "printed.txt";
    const pid_t run = maincommand::start({"--headless", "--seconds", "1", "--home", (dir_.path() / "home").string(),
                                          "--config", ZIBBO_CONFIG, "--out", outDir.string()},
                                         printed, {"ZIBBO_RESOURCES=" + resources.string()});
    ASSERT_GT(run, 0);
    const bool printedWhole = waitInFolder(dir_.path(), [&] {
        const std::string said = zbtest::readFile(printed);
        const auto last = said.find("\nsummary: ");
        return last != std::string::npos && said.find('\n', last + 1) != std::string::npos;
    });
    const bool waiting = stillRunning(run);
    ::kill(run, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(run, &status, 0), run);
    releasePipe(archive);
    const std::string said = zbtest::readFile(printed);
    ASSERT_TRUE(printedWhole) << said;
    ASSERT_TRUE(waiting) << "the command had ended before the signal came\n" << said;
    EXPECT_TRUE(endMentions(said, "launch: not reached\n")) << said;
    EXPECT_TRUE(endMentions(said, "exit status: 1 (the launch was not reached)\n")) << said;
    EXPECT_FALSE(WIFSIGNALED(status)) << "ended by the signal " << WTERMSIG(status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
}

// A termination request that comes while the program's libraries start up,
// before main (a library preloaded into the run asks for it from its own
// start-up code), ends the run through its terminate path: a summary that
// says so, and 1, as the launch was not reached.
TEST_F(MainCommandTest, ATerminationRequestWhileTheLibrariesStartUpEndsTheRunWithItsSummary) {
    const FreshHomes fresh;  // the first-run preparation keeps the launch from being reached
    const fs::path outDir = dir_.path() / "out";
    const fs::path printed = dir_.path() / "printed.txt";
    const pid_t run = maincommand::start({"--headless", "--fast", "--seconds", "3", "--home",
                                          (dir_.path() / "home").string(), "--config", ZIBBO_CONFIG, "--out",
                                          outDir.string()},
                                         printed, {std::string("LD_PRELOAD=") + ZBTEST_END_REQUEST_AT_START_UP});
    ASSERT_GT(run, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(run, &status, 0), run);
    const std::string said = zbtest::readFile(printed);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << "\n"
                                   << said;
    EXPECT_EQ(WEXITSTATUS(status), 1) << said;
    const std::string summary = zbtest::readFile(outDir / "summary.txt");
    EXPECT_TRUE(endMentions(summary, "app time: 0 s (fast) (ended by a signal)\n")) << summary;
    EXPECT_TRUE(endMentions(summary, "exit status: 1 (the launch was not reached; the run was ended by a signal at 0.00 s)\n"))
        << summary;
    EXPECT_TRUE(endMentions(said, "summary: " + (outDir / "summary.txt").string() + "\n")) << said;
}

// Started with the interrupt ignored, as a script's `zibbo &` starts it, the
// run takes no interrupt: it serves its seconds and ends with 0.
TEST_F(MainCommandTest, AnInterruptIgnoredAtTheStartStaysIgnored) {
    const fs::path home = dir_.path() / "home";
    fs::create_directories(home);
    maincommand::startPrepared(home);
    const fs::path outDir = dir_.path() / "out";
    const fs::path printed = dir_.path() / "printed.txt";
    const pid_t run = maincommand::spawnCommand(
        {"sh", "-c", "trap '' INT; exec \"$0\" \"$@\"", maincommand::zibboBin(), "--headless", "--fast", "--seconds",
         "3", "--home", home.string(), "--config", ZIBBO_CONFIG, "--out", outDir.string()},
        printed);
    ASSERT_GT(run, 0);
    // The run listens for launch URLs once its signals are taken care of.
    const fs::path socket = home / LaunchUrlChannel::kSocketName;
    const bool listening = waitInFolder(home, [&] { return fs::exists(socket); });
    ::kill(run, SIGINT);
    const int status = finish(run);
    ASSERT_TRUE(listening) << zbtest::readFile(printed);
    const std::string summary = zbtest::readFile(outDir / "summary.txt");
    EXPECT_EQ(status, 0) << summary << zbtest::readFile(printed);
    EXPECT_TRUE(endMentions(summary, "app time: 3 s (fast)\n")) << summary;
    EXPECT_TRUE(endMentions(summary, "exit status: 0\n")) << summary;
}

// The microphone file is cut down to its header as soon as the app first
// reads from it: what it no longer holds plays as silence, and the summary says that
// the file shrank, with the exit status 1.
TEST_F(MainCommandTest, AMicrophoneFileThatShrinksWhileItPlaysIsNamedInTheSummary) {
    const fs::path mic = dir_.path() / "voice.wav";
    const std::vector<std::int16_t> quiet(11025 * 30, 0);
    ASSERT_TRUE(audio::writeWav16(mic, quiet.data(), quiet.size(), 11025, 1).hasValue());
    const auto size = fs::file_size(mic);
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The file shrinks once the app's microphone has read from it: by then
    // the reader has taken its size (at its open, the reader may not have
    // yet).
    ASSERT_GE(::inotify_add_watch(watch, mic.c_str(), IN_ACCESS | IN_CLOSE_NOWRITE), 0);
    zbtest::writeFile(dir_.path() / "touches.txt", "1.0 tap OK\n1.5 tap NO\n");
    const fs::path outDir = dir_.path() / "out";
    const fs::path said = dir_.path() / "app.txt";
    const pid_t run = maincommand::start({"--headless", "--fast", "--seconds", "10", "--home",
                                          (dir_.path() / "home").string(), "--config", ZIBBO_CONFIG, "--mic",
                                          mic.string(), "--out", outDir.string(), "--touches",
                                          (dir_.path() / "touches.txt").string()},
                                         said);
    ASSERT_GT(run, 0);
    const bool wasRead = maincommand::awaitMicrophoneEvent(watch, IN_ACCESS, 120000);
    ::close(watch);
    if (wasRead) fs::resize_file(mic, 44);
    const int status = finish(run);
    ASSERT_TRUE(wasRead) << "the app never read the microphone file\n" << zbtest::readFile(said);
    const std::string summary = zbtest::readFile(outDir / "summary.txt");
    const std::string why =
        "WAV file " + mic.string() + " shrank from " + std::to_string(size) + " to 44 bytes while it was read";
    EXPECT_TRUE(endMentions(summary, " (the microphone file played silence where it could not be read: " + why + ")\n"))
        << summary;
    EXPECT_TRUE(endMentions(summary, "exit status: 1 (the microphone file could not be read to its end: " + why + ")\n"))
        << summary;
    EXPECT_EQ(status, 1) << summary;
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZBTEST_ADDRESS_SANITIZER 1
#endif
#endif

// In a build with the address sanitizer, a leak its check finds as the run
// ends is reported on the error output the run was started with, which the
// app had quieted at its launch; the status then is not 0.
TEST_F(MainCommandTest, ALeakFoundAsTheRunEndsIsReportedOnItsErrorOutput) {
#ifndef ZBTEST_ADDRESS_SANITIZER
    GTEST_SKIP() << "a build without the address sanitizer has no leak check";
#endif
    if (maincommand::zibboBin() != std::string(ZIBBO_BIN)) GTEST_SKIP() << "the zibbo of another build";
    const fs::path printed = dir_.path() / "printed.txt";
    const pid_t run = maincommand::start({"--headless", "--fast", "--seconds", "1", "--home",
                                          (dir_.path() / "home").string(), "--config", ZIBBO_CONFIG},
                                         printed,
                                         {std::string("LD_PRELOAD=") + ZBTEST_LEAK_AT_START, "ASAN_OPTIONS=detect_leaks=1"});
    const int status = finish(run);
    const std::string said = zbtest::readFile(printed);
    EXPECT_TRUE(endMentions(said, "summary: ")) << "the run was launched and ended\n" << said;
    EXPECT_TRUE(endMentions(said, "LeakSanitizer: detected memory leaks")) << said;
    EXPECT_NE(status, 0) << said;
}

}  // namespace

#endif
