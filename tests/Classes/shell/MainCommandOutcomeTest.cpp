// What a `zibbo` run says when it does not go as asked: a first-run
// preparation that fails on a full disk, touches the run never sent, an
// export that fails, a signal before the scripted recording; the summary
// names each with its reason and the exit status follows from them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "Classes/recording/AnimRecording.h"
#include "Classes/recording/ExportPlacing.h"
#include "Classes/shell/LaunchUrlChannel.h"
#include "MainCommandSupport.h"
#include "platform/audio/WavFile.h"
#include "support/TestSupport.h"

#ifdef ZIBBO_BIN

namespace fs = std::filesystem;

namespace {

using maincommand::finish;
using maincommand::MainCommandTest;
using maincommand::start;

// The first-start questions: the microphone explanation and child mode.
constexpr const char* kOutcomeFirstStart = "1.0 tap OK\n1.5 tap NO\n";

bool mentions(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A disk that fills up at once, as a file-size limit (its signal ignored)
// stands in for it: the frames of the first-run extraction do not fit. The
// alert's OK is tapped; the run then goes on for its seconds of app time
// with nothing more of the preparation, and says why it stopped.
TEST_F(MainCommandTest, AFullDiskDuringTheFirstRunPreparationIsNamedInTheSummary) {
    const fs::path home = dir_.path() / "home";
    const fs::path outDir = dir_.path() / "out";
    // The sounds are there (a short WAV for each): only the extraction runs.
    const fs::path sounds = home / "Documents" / "Sounds";
    fs::create_directories(sounds);
    const std::vector<std::int16_t> quiet(2205, 0);
    for (const auto& e : fs::directory_iterator(fs::path(ZIBBO_RESOURCES) / "SoundsM4A"))
        if (e.path().extension() == ".m4a") {
            const fs::path wav = sounds / (e.path().stem().string() + ".wav");
            ASSERT_TRUE(audio::writeWav16(wav, quiet.data(), quiet.size(), 22050, 1).hasValue());
        }
    zbtest::writeFile(dir_.path() / "touches.txt", "1.0 tap OK\n");
    const fs::path printed = dir_.path() / "printed.txt";
    const fs::path logged = dir_.path() / "logged.txt";
    std::vector<std::string> command{"sh", "-c",
                                     "trap '' XFSZ; ulimit -f 64 && exec \"$0\" \"$@\" 2>'" + logged.string() + "'",
                                     maincommand::zibboBin(), "--headless", "--fast", "--seconds", "3", "--home",
                                     home.string(), "--out", outDir.string(), "--touches",
                                     (dir_.path() / "touches.txt").string()};
    EXPECT_EQ(finish(maincommand::spawnCommand(command, printed)), 1) << zbtest::readFile(logged);

    const std::string summary = zbtest::readFile(outDir / "summary.txt");
    EXPECT_TRUE(mentions(summary, "first-run preparation: failed: Animation extract task: can not write output file: "
                                  "File too large\n"))
        << summary;
    EXPECT_TRUE(mentions(summary, "launch: not reached\n")) << summary;
    EXPECT_TRUE(mentions(summary, "app time: 3 s (fast)\n")) << summary;
    EXPECT_TRUE(mentions(summary, "touches: 1 of 1")) << summary;
    EXPECT_TRUE(mentions(summary, "exit status: 1 (the launch was not reached: the first-run preparation failed)\n"))
        << summary;
    // Standard output holds the summary alone; the extraction's own lines
    // are in the log.
    EXPECT_EQ(zbtest::readFile(printed), summary);
    EXPECT_TRUE(mentions(zbtest::readFile(logged), "7z extraction: ERROR #11"));
    EXPECT_FALSE(fs::exists(home / "tmp" / "Extract7z")) << "the frames extracted before the failure are gone";
}

// The info screen's Settings row is touched by its caption; a touch still
// waiting for its name and one whose time never came are named in the
// summary, and the run still ends with 0.
TEST_F(MainCommandTest, EveryTouchNotSentIsNamedInTheSummary) {
    const fs::path outDir = dir_.path() / "out";
    zbtest::writeFile(dir_.path() / "touches.txt",
                      std::string(kOutcomeFirstStart) + "8.0 tap info\n9.0 tap Settings\n10.0 tap Nowhere\n" +
                          "30.0 tap head\n");
    const fs::path silence = dir_.path() / "silence.wav";
    const std::vector<std::int16_t> quiet(11025 * 13, 0);
    ASSERT_TRUE(audio::writeWav16(silence, quiet.data(), quiet.size(), 11025, 1).hasValue());
    const fs::path said = dir_.path() / "app.txt";
    EXPECT_EQ(finish(start({"--headless", "--fast", "--seconds", "12", "--home", (dir_.path() / "home").string(),
                            "--config", ZIBBO_CONFIG, "--mic", silence.string(), "--out", outDir.string(), "--touches",
                            (dir_.path() / "touches.txt").string()},
                           said)),
              0)
        << zbtest::readFile(said);
    const std::string summary = zbtest::readFile(outDir / "summary.txt");
    EXPECT_TRUE(mentions(summary, " shown KxSettingsViewController\n")) << "Settings opened the settings\n" << summary;
    EXPECT_TRUE(mentions(summary, "touches: 4 of 6")) << summary;
    EXPECT_TRUE(mentions(summary, "warning: touches: line 5: at 10.00 s \"Nowhere\" was still waited for when the "
                                  "run ended at 12.00 s: nothing on show is called \"Nowhere\"\n"))
        << summary;
    EXPECT_TRUE(mentions(summary, "warning: touches: line 6: at 30.00 s not sent: the run ended at 12.00 s before it "
                                  "was due\n"))
        << summary;
    EXPECT_TRUE(mentions(summary, "exit status: 0\n")) << summary;
}

// A first start of 10 app seconds on `home`, the microphone hearing
// silence, that records app seconds 6 to 8 and exports them to `exportDir`;
// the run's own files go into `dir`.
struct ExportingRun {
    int status;
    std::string summary;
    std::string said;  // what the app wrote on its outputs
};
ExportingRun runExportingFirstStart(const fs::path& dir, const fs::path& home, const fs::path& exportDir) {
    const fs::path outDir = dir / "out";
    const fs::path silence = dir / "silence.wav";
    const std::vector<std::int16_t> quiet(11025 * 11, 0);
    EXPECT_TRUE(audio::writeWav16(silence, quiet.data(), quiet.size(), 11025, 1).hasValue());
    zbtest::writeFile(dir / "touches.txt", kOutcomeFirstStart);
    const fs::path said = dir / "app.txt";
    const int status = finish(start({"--headless", "--fast", "--seconds", "10", "--home", home.string(), "--config",
                                     ZIBBO_CONFIG, "--mic", silence.string(), "--out", outDir.string(), "--touches",
                                     (dir / "touches.txt").string(), "--record", "6:8", "--export",
                                     exportDir.string()},
                                    said));
    return {status, zbtest::readFile(outDir / "summary.txt"), zbtest::readFile(said)};
}

// The folder in the app's caches where the export is kept cannot be made:
// the summary and the error output say why the export failed, naming what
// stands on the way, and the run ends with 1.
TEST_F(MainCommandTest, AFailedExportSaysWhy) {
    struct Case {
        const char* label;
        const char* link;  // inside the home
        fs::path target;   // what it links to
        std::string why;   // said after the folder's name
    } cases[] = {
        // The process file system takes no new folder, not even from root.
        {"caches on /proc", "Library/Caches", "/proc", ": No such file or directory"},
        // (A start keeps aside a home's own folder that is a link to nothing.)
        {"the export folder a link to nothing", "Library/Caches/kxarc", dir_.path() / "gone",
         "Library/Caches/kxarc is a link to " + (dir_.path() / "gone").string() + ", which does not exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path home = dir_.path() / c.label / "home";
        fs::create_directories((home / c.link).parent_path());
        fs::create_directory_symlink(c.target, home / c.link);
        const ExportingRun run = runExportingFirstStart(dir_.path() / c.label, home, dir_.path() / c.label / "video");
        EXPECT_EQ(run.status, 1) << run.said;
        const std::string& summary = run.summary;
        const std::string failed =
            "recording: the export failed: cannot create the folder where the app keeps its last export: ";
        EXPECT_TRUE(mentions(summary, "warning: " + failed)) << summary;
        EXPECT_TRUE(mentions(run.said, "zibbo: " + failed)) << run.said;
        EXPECT_TRUE(mentions(summary, c.why)) << summary;
        EXPECT_FALSE(mentions(summary, "File exists")) << summary;
        EXPECT_FALSE(mentions(summary, "status 3")) << summary;
        EXPECT_TRUE(mentions(summary, "exit status: 1 (" + failed)) << summary;
    }
}

// The export folder holds an earlier video and a folder where the sound
// goes: the new video cannot go in without its sound, so the folder keeps
// what it held, the summary lists nothing as exported and says why, and the
// run ends with 1.
TEST_F(MainCommandTest, AnExportThatCannotPutItsSoundInPlaceLeavesTheFolderAsItWas) {
    const fs::path home = dir_.path() / "home";
    const fs::path videoDir = dir_.path() / "video";
    fs::create_directories(videoDir / "AR_Audio.wav");
    zbtest::writeFile(videoDir / "AR_Video.mp4", "an earlier video");
    const ExportingRun run = runExportingFirstStart(dir_.path(), home, videoDir);
    EXPECT_EQ(run.status, 1) << run.said;
    const std::string& summary = run.summary;
    const std::string why = "recording: cannot put the new file in the place of " +
                            (videoDir / "AR_Audio.wav").string() + ": Is a directory";
    EXPECT_TRUE(mentions(summary, "warning: " + why + "\n")) << summary;
    EXPECT_TRUE(mentions(summary, "exit status: 1 (" + why)) << summary;
    EXPECT_FALSE(mentions(summary, "exported: ")) << summary;
    EXPECT_TRUE(zbtest::readFile(videoDir / "AR_Video.mp4") == "an earlier video") << "the earlier video is back";
    std::vector<std::string> held;
    for (const auto& e : fs::directory_iterator(videoDir)) held.push_back(e.path().filename().string());
    std::sort(held.begin(), held.end());
    EXPECT_EQ(held, (std::vector<std::string>{"AR_Audio.wav", "AR_Video.mp4"})) << "nothing left beside them";
}

// The export folder's file system gives its files no second name (as vfat
// and exFAT do). The refusal is the kernel's own: the earlier export's
// files belong to another user and may not be written, and the run may not
// override file permissions or ownership, so it is refused links to them.
// The new export takes their place all the same, and nothing is left
// beside it. Where the system does not refuse such links (or the test may
// not give the files away), the test is skipped.
TEST_F(MainCommandTest, AnExportReplacesAnEarlierOneWhereFilesGetNoSecondName) {
    const fs::path outDir = dir_.path() / "out";
    const fs::path videoDir = dir_.path() / "video";
    const std::vector<std::pair<std::string, std::string>> earlier{{"AR_Video.mp4", "an earlier video"},
                                                                   {"AR_Audio.wav", "its sound"}};
    for (const auto& [name, content] : earlier) {
        zbtest::writeFile(videoDir / name, content);
        fs::permissions(videoDir / name,
                        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
        if (::chown((videoDir / name).c_str(), 65534, 65534) != 0)
            GTEST_SKIP() << "cannot give a file to another user: " << std::strerror(errno);
    }
    const std::vector<std::string> lowered{"setpriv", "--bounding-set", "-dac_override,-dac_read_search,-fowner"};
    auto lowering = [&lowered](std::vector<std::string> command) {
        command.insert(command.begin(), lowered.begin(), lowered.end());
        return command;
    };
    const fs::path probe = dir_.path() / "probe.txt";
    if (finish(maincommand::spawnCommand(
            lowering({"ln", (videoDir / "AR_Video.mp4").string(), (videoDir / "probe").string()}), probe)) == 0)
        GTEST_SKIP() << "links to another user's files are not refused here";
    ASSERT_TRUE(mentions(zbtest::readFile(probe), "Operation not permitted")) << zbtest::readFile(probe);

    const fs::path silence = dir_.path() / "silence.wav";
    const std::vector<std::int16_t> quiet(11025 * 11, 0);
    ASSERT_TRUE(audio::writeWav16(silence, quiet.data(), quiet.size(), 11025, 1).hasValue());
    zbtest::writeFile(dir_.path() / "touches.txt", kOutcomeFirstStart);
    const fs::path said = dir_.path() / "app.txt";
    maincommand::startPrepared(dir_.path() / "home");
    EXPECT_EQ(finish(maincommand::spawnCommand(
                  lowering({maincommand::zibboBin(), "--headless", "--fast", "--seconds", "10", "--home",
                            (dir_.path() / "home").string(), "--config", ZIBBO_CONFIG, "--mic", silence.string(),
                            "--out", outDir.string(), "--touches", (dir_.path() / "touches.txt").string(),
                            "--record", "6:8", "--export", videoDir.string()}),
                  said)),
              0)
        << zbtest::readFile(said);
    const std::string summary = zbtest::readFile(outDir / "summary.txt");
    EXPECT_TRUE(mentions(summary, "exported: " + (videoDir / "AR_Video.mp4").string() + "\n")) << summary;
    EXPECT_TRUE(mentions(summary, "exported: " + (videoDir / "AR_Audio.wav").string() + "\n")) << summary;
    EXPECT_TRUE(mentions(summary, "exit status: 0\n")) << summary;
    std::vector<std::string> held;
    for (const auto& e : fs::directory_iterator(videoDir)) held.push_back(e.path().filename().string());
    std::sort(held.begin(), held.end());
    EXPECT_EQ(held, (std::vector<std::string>{"AR_Audio.wav", "AR_Video.mp4"})) << "nothing left beside them";
    for (const auto& [name, content] : earlier) EXPECT_NE(zbtest::readFile(videoDir / name), content) << name;
}

// Whether a running instance holds the export lock of `home` shared, as it
// does once its start's clean-up is over: no exclusive hold is possible
// then, a shared one is. What this takes, it lets go at once.
bool exportLockIsShared(const fs::path& home) {
    const fs::path path = home / "Library" / "Caches" / ExportPlacing::kExportLockFileName;
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    const bool shared = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && ::flock(fd, LOCK_SH | LOCK_NB) == 0;
    ::close(fd);
    return shared;
}

// A second start on a home where the app already runs leaves what the
// export folder holds alone (it may be the first instance's export in
// progress); a start once no instance runs there removes it, as what a
// run's end cut off.
TEST_F(MainCommandTest, AStartLeavesTheExportOfAnInstanceStillRunningAlone) {
    const fs::path home = dir_.path() / "home";
    const fs::path said = dir_.path() / "first.txt";
    const pid_t first = start({"--headless", "--seconds", "600", "--home", home.string(), "--config", ZIBBO_CONFIG,
                               "--out", (dir_.path() / "out-first").string()},
                              said);
    ASSERT_GT(first, 0);
    // The first instance has prepared the home and cleaned up at its start.
    const bool running = maincommand::waitWhileRunning(first, [&] { return exportLockIsShared(home); });
    if (!running) ::kill(first, SIGTERM);
    ASSERT_TRUE(running) << zbtest::readFile(said);

    // Its export in progress: the video under its writing name, the sound.
    const fs::path exportFolder = home / "Library" / "Caches" / AnimRecording::kExportFolder;
    const std::vector<std::string> exporting{".AR_Video.mp4.part-0123456789ab", "AR_Audio.wav"};
    for (const auto& name : exporting) zbtest::writeFile(exportFolder / name, "what the export is writing");
    auto namesInExportFolder = [&exportFolder] { return zbtest::namesIn(exportFolder); };

    const fs::path secondSaid = dir_.path() / "second.txt";
    const int second = finish(start({"--headless", "--fast", "--seconds", "2", "--home", home.string(), "--config",
                                     ZIBBO_CONFIG, "--out", (dir_.path() / "out-second").string()},
                                    secondSaid));
    const std::vector<std::string> afterSecond = namesInExportFolder();
    ::kill(first, SIGTERM);
    EXPECT_NE(finish(first), -1) << "it ended through its terminate path\n" << zbtest::readFile(said);
    EXPECT_EQ(second, 0) << zbtest::readFile(secondSaid);
    const std::string summary = zbtest::readFile(dir_.path() / "out-second" / "summary.txt");
    EXPECT_TRUE(mentions(summary, "launch: done\n")) << summary;
    EXPECT_EQ(afterSecond, exporting) << "the running instance's export stays";

    // The first instance has ended: what it left is a cut-off export.
    EXPECT_EQ(finish(start({"--headless", "--fast", "--seconds", "2", "--home", home.string(), "--config",
                            ZIBBO_CONFIG, "--out", (dir_.path() / "out-third").string()},
                           secondSaid)),
              0)
        << zbtest::readFile(secondSaid);
    EXPECT_EQ(namesInExportFolder(), std::vector<std::string>{});
}

// The export lock at a start that is not the home's first instance's
// usual one: a folder at its name (the lock still serves: what a cut-off
// export left goes), or another instance holding it alone, as one stopped
// in the middle of its start's clean-up does (the start goes on without
// waiting for it and leaves the export folder to it). A run that waited
// for ever would be killed by `timeout` (its end signals wait for its loop).
TEST_F(MainCommandTest, AStartGoesOnWhateverHoldsItsExportLock) {
    struct Case {
        const char* name;
        bool lockIsAFolder;
        bool anotherHoldsItAlone;
        std::vector<std::string> left;
    };
    const std::vector<std::string> exported{".AR_Video.mp4.part-0123456789ab", "AR_Audio.wav"};
    const Case cases[] = {
        {"a folder at the lock's name", true, false, {}},
        {"another instance stopped in its clean-up", false, true, exported},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path home = dir_.path() / ("home-" + std::to_string(++run));
        const fs::path caches = home / "Library" / "Caches";
        const fs::path lock = caches / ExportPlacing::kExportLockFileName;
        for (const auto& name : exported) zbtest::writeFile(caches / AnimRecording::kExportFolder / name, "written");
        if (c.lockIsAFolder) fs::create_directories(lock);
        int other = -1;
        if (c.anotherHoldsItAlone) {
            other = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            ASSERT_EQ(::flock(other, LOCK_EX), 0) << std::strerror(errno);
        }
        const fs::path outDir = dir_.path() / ("out-" + std::to_string(run));
        const fs::path said = dir_.path() / ("app-" + std::to_string(run) + ".txt");
        maincommand::startPrepared(home);
        const int status = finish(maincommand::spawnCommand(
            {"timeout", "--signal=KILL", "120", maincommand::zibboBin(), "--headless", "--fast", "--seconds", "2", "--home",
             home.string(), "--config", ZIBBO_CONFIG, "--out", outDir.string()},
            said));
        if (other >= 0) ::close(other);
        EXPECT_EQ(status, 0) << zbtest::readFile(said);
        EXPECT_TRUE(mentions(zbtest::readFile(outDir / "summary.txt"), "launch: done\n"));
        std::vector<std::string> left;
        std::error_code ec;
        for (fs::directory_iterator it(caches / AnimRecording::kExportFolder, ec), end; !ec && it != end;
             it.increment(ec))
            left.push_back(it->path().filename().string());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, c.left);
    }
}

// A termination request before the scripted recording's press: the run ends
// through its terminate path with 1, and the summary says why.
TEST_F(MainCommandTest, ASignalBeforeTheScriptedRecordingIsTheReasonForItsStatus) {
    const fs::path home = dir_.path() / "home";
    const fs::path outDir = dir_.path() / "out";
    const pid_t run = start({"--headless", "--seconds", "600", "--home", home.string(), "--config", ZIBBO_CONFIG,
                             "--out", outDir.string(), "--record", "500:550", "--export",
                             (dir_.path() / "video").string()},
                            dir_.path() / "app.txt");
    ASSERT_GT(run, 0);
    // The run listens for launch URLs once its home is made, before its loop.
    const fs::path socket = home / LaunchUrlChannel::kSocketName;
    ASSERT_TRUE(maincommand::waitWhileRunning(run, [&] { return fs::exists(socket); }))
        << zbtest::readFile(dir_.path() / "app.txt");
    ::kill(run, SIGTERM);
    EXPECT_EQ(finish(run), 1) << zbtest::readFile(dir_.path() / "app.txt");
    const std::string summary = zbtest::readFile(outDir / "summary.txt");
    EXPECT_TRUE(mentions(summary, "warning: recording: the run ended before the press at 500 s that starts the "
                                  "recording\n"))
        << summary;
    // (The first-run preparation may still have been running: then the
    // launch not reached is a reason too.)
    const auto failed = maincommand::failedStatusLine(summary);
    ASSERT_TRUE(failed) << summary;
    const std::string& status = *failed;
    EXPECT_TRUE(mentions(status, "recording: the run ended before the press at 500 s that starts the recording"))
        << status;
    EXPECT_TRUE(mentions(status, "; the run was ended by a signal at ")) << status;
}

// The launch sends standard error to /dev/null; what the app logs after it
// (here: that with no REST host configured the app events are kept) is in
// the home's log file, each line with its time, and the summary names the
// file.
TEST_F(MainCommandTest, WhatTheAppLogsAfterTheLaunchIsInTheHomesLogFileWhichTheSummaryNames) {
    nlohmann::json config = nlohmann::json::parse(zbtest::readFile(ZIBBO_CONFIG));
    config.erase("rest");
    const fs::path configFile = dir_.path() / "no-rest.json";
    zbtest::writeFile(configFile, config.dump(2));
    const fs::path home = dir_.path() / "home";
    const fs::path outDir = dir_.path() / "out";
    const fs::path said = dir_.path() / "said.txt";
    ASSERT_EQ(finish(start({"--headless", "--fast", "--seconds", "2", "--home", home.string(), "--config",
                            configFile.string(), "--out", outDir.string()},
                           said)),
              0)
        << zbtest::readFile(said);
    const fs::path logFile = home / "Library" / "Logs" / "zibbo.log";
    const std::string log = zbtest::readFile(logFile);
    const size_t at = log.find("App events are kept: no signing secret or REST host is configured.");
    ASSERT_NE(at, std::string::npos) << log;
    const size_t newline = log.rfind('\n', at);
    const size_t from = newline == std::string::npos ? 0 : newline + 1;
    const std::string stamp = log.substr(from, at - from);
    EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} UTC zibbo\[\d+\]: )")))
        << stamp;
    const std::string summary = zbtest::readFile(outDir / "summary.txt");
    EXPECT_TRUE(mentions(summary, " line(s) from this run in " + logFile.string() + "\n")) << summary;
}

// touches.log on a full disk (here a link to /dev/full, which takes no
// byte): the summary says what it misses and why.
TEST_F(MainCommandTest, ATouchesLogTheDiskCannotTakeIsNamedInTheSummary) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    const fs::path outDir = dir_.path() / "out";
    fs::create_directories(outDir);
    fs::create_symlink("/dev/full", outDir / "touches.log");
    zbtest::writeFile(dir_.path() / "touches.txt", "0.5 tap 160 240\n");
    const fs::path said = dir_.path() / "said.txt";
    EXPECT_EQ(finish(start({"--headless", "--fast", "--seconds", "2", "--home", (dir_.path() / "home").string(),
                            "--config", ZIBBO_CONFIG, "--out", outDir.string(), "--touches",
                            (dir_.path() / "touches.txt").string()},
                           said)),
              0)
        << zbtest::readFile(said);
    const std::string summary = zbtest::readFile(outDir / "summary.txt");
    EXPECT_TRUE(mentions(summary, "warning: touches.log: what came from 0.50 s on is missing: cannot write to " +
                                      (outDir / "touches.log").string() + ": " + std::strerror(ENOSPC) + "\n"))
        << summary;
}

// With --mic the recording leaves out the time Zibbo listens (his answer
// follows what came before): the summary says how much, beside the seconds
// recorded, which are that much shorter than the presses' span.
TEST_F(MainCommandTest, WhatTheRecordingLeftOutWhileZibboListenedIsInTheSummary) {
    const fs::path outDir = dir_.path() / "out";
    const fs::path said = dir_.path() / "said.txt";
    EXPECT_EQ(finish(start({"--headless", "--fast", "--seconds", "16", "--home", (dir_.path() / "home").string(),
                            "--config", ZIBBO_CONFIG, "--mic", std::string(ZIBBO_RESOURCES) + "/voice_sample.wav",
                            "--touches", std::string(ZIBBO_RESOURCES) + "/first-start.txt", "--record", "4:14",
                            "--out", outDir.string()},
                           said)),
              0)
        << zbtest::readFile(said);
    const std::string summary = zbtest::readFile(outDir / "summary.txt");
    double recorded = 0, leftOut = 0;
    const auto at = summary.find("recording: 4 s to 14 s, ");
    ASSERT_NE(at, std::string::npos) << summary;
    ASSERT_EQ(std::sscanf(summary.c_str() + at, "recording: 4 s to 14 s, %lf s recorded (left out: %lf s while Zibbo "
                                                "listened to the microphone)",
                          &recorded, &leftOut),
              2)
        << summary;
    EXPECT_GT(leftOut, 0.5) << summary;
    EXPECT_NEAR(recorded + leftOut, 10.0, 0.25) << "the presses' span\n" << summary;
}

// A stop asked for after the recording's limit (30 s where the video is
// written as MJPEG AVI): the recording ends at its limit and the run says
// so, on its error output and in the summary, and ends 0.
TEST_F(MainCommandTest, ARecordingCutAtItsLimitBeforeTheStopPressIsSaid) {
    const fs::path outDir = dir_.path() / "out";
    const fs::path said = dir_.path() / "said.txt";
    EXPECT_EQ(finish(start({"--headless", "--fast", "--no-video-encoder", "--seconds", "46", "--home",
                            (dir_.path() / "home").string(), "--config", ZIBBO_CONFIG, "--mic",
                            std::string(ZIBBO_RESOURCES) + "/voice_sample.wav", "--touches",
                            std::string(ZIBBO_RESOURCES) + "/first-start.txt", "--record", "4:45", "--out",
                            outDir.string()},
                           said)),
              0)
        << zbtest::readFile(said);
    const std::string line = "recording: the recording ended at its limit of 30 s, before the press at 45 s";
    EXPECT_TRUE(mentions(zbtest::readFile(outDir / "summary.txt"), "warning: " + line)) << zbtest::readFile(said);
    EXPECT_TRUE(mentions(zbtest::readFile(said), "zibbo: " + line)) << zbtest::readFile(said);
}

}  // namespace

#endif
