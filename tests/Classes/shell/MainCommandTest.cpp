// The `zibbo` command as a user runs it: its options that end before the
// app starts, and a launch URL handed from a second start to the first.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <nlohmann/json.hpp>

#include "Classes/shell/LaunchUrlChannel.h"
#include "Classes/shell/RunFolderLock.h"
#include "MainCommandSupport.h"
#include "platform/audio/WavFile.h"
#include "platform/ui/Image.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"

#ifdef ZIBBO_BIN

namespace fs = std::filesystem;

namespace {

using maincommand::finish;
using maincommand::FreshHomes;
using maincommand::MainCommandTest;
using maincommand::start;

TEST_F(MainCommandTest, AMalformedTouchScriptStopsTheCommandBeforeTheAppStarts) {
    const FreshHomes fresh;  // the refused run must not make its home
    zbtest::writeFile(dir_.path() / "touches.txt", "# taps\n8 tap head\n9 tap 10\n");
    const fs::path out = dir_.path() / "out.txt";
    EXPECT_EQ(finish(start({"--headless", "--fast", "--home", (dir_.path() / "home").string(), "--touches",
                            (dir_.path() / "touches.txt").string()},
                           out)),
              2);
    const std::string said = zbtest::readFile(out);
    EXPECT_NE(said.find("line 3: \"tap\" wants two coordinates"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(dir_.path() / "home")) << "nothing of the app ran";
}

// A microphone or speaker file the run could not use is refused at the
// start, before a short run on a fresh home (where the first start's
// questions keep the sound closed) could end with 0 without having looked
// at it. A start as root passes over permissions, so the rows about them
// run without the capabilities that do so.
TEST_F(MainCommandTest, AMicrophoneOrSpeakerFileTheRunCannotUseStopsTheCommandSayingWhy) {
    const FreshHomes fresh;  // the refused run must not make its home
    const fs::path folder = dir_.path() / "voice";
    fs::create_directory(folder);
    const fs::path fifo = dir_.path() / "voice.pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path noise = dir_.path() / "noise.wav";
    std::string bytes(4096, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    zbtest::writeFile(noise, bytes);
    const fs::path empty = dir_.path() / "empty.wav";
    zbtest::writeFile(empty, "");
    const fs::path locked = maincommand::silenceOf(dir_.path(), 1);
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    const fs::path file = dir_.path() / "a-file";
    zbtest::writeFile(file, "in the way");
    const fs::path readOnly = dir_.path() / "read-only";
    fs::create_directory(readOnly);
    ASSERT_EQ(::chmod(readOnly.c_str(), 0555), 0);
    const std::vector<std::string> withoutOverride =
        ::geteuid() == 0 ? std::vector<std::string>{"setpriv", "--bounding-set=-dac_override,-dac_read_search"}
                         : std::vector<std::string>{};
    struct Case {
        const char* option;
        fs::path file;
        std::string says;
        bool withoutOverride;
    };
    const auto mic = [](const fs::path& p) { return "zibbo: microphone file " + p.string(); };
    const auto speaker = [](const fs::path& p) { return "zibbo: speaker file " + p.string(); };
    for (const auto& c :
         {Case{"--mic", dir_.path() / "none.wav", "zibbo: no microphone file " + (dir_.path() / "none.wav").string(), false},
          Case{"--mic", folder, mic(folder) + " is a folder", false},
          Case{"--mic", fifo, mic(fifo) + " is a pipe", false},
          Case{"--mic", "/dev/null", mic("/dev/null") + " is not a regular file", false},
          Case{"--mic", noise, mic(noise) + ": not a RIFF/WAVE file", false},
          Case{"--mic", empty, mic(empty) + ": WAV file too short for a RIFF header (0 bytes", false},
          Case{"--mic", locked, mic(locked) + ": cannot open WAV file " + locked.string() + ": Permission denied", true},
          Case{"--speaker", folder, speaker(folder) + " is a folder", false},
          Case{"--speaker", file / "answer.wav",
               speaker(file / "answer.wav") + ": cannot create WAV file " + (file / "answer.wav").string() +
                   ": Not a directory",
               false},
          Case{"--speaker", readOnly / "answer.wav",
               speaker(readOnly / "answer.wav") + ": cannot create WAV file " + (readOnly / "answer.wav").string() +
                   ": Permission denied",
               true}}) {
        SCOPED_TRACE(c.says);
        std::vector<std::string> command;
        if (c.withoutOverride) command = withoutOverride;
        for (const std::string& word :
             {std::string(maincommand::zibboBin()), std::string("--headless"), std::string("--fast"),
              std::string("--seconds"), std::string("4"), std::string("--home"), (dir_.path() / "home").string(),
              std::string("--out"), (dir_.path() / "out").string(), std::string(c.option), c.file.string()})
            command.push_back(word);
        const fs::path out = dir_.path() / "out.txt";
        EXPECT_EQ(finish(maincommand::spawnCommand(command, out)), 1);
        const std::string said = zbtest::readFile(out);
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_FALSE(fs::exists(dir_.path() / "home")) << "nothing of the app ran";
        fs::remove_all(dir_.path() / "home");
    }
    EXPECT_FALSE(fs::exists(readOnly / "answer.wav"));
    EXPECT_TRUE(fs::is_empty(readOnly)) << "the look at the place leaves nothing there";
}

TEST_F(MainCommandTest, AnOutputFolderThatCannotBeMadeStopsTheCommandBeforeTheAppStarts) {
    const FreshHomes fresh;  // the refused run must not make its home
    const fs::path file = dir_.path() / "a-file";
    zbtest::writeFile(file, "in the way");
    for (const char* option : {"--out", "--snapshots"}) {
        SCOPED_TRACE(option);
        const fs::path out = dir_.path() / "out.txt";
        EXPECT_EQ(finish(start({"--headless", "--fast", "--seconds", "1", "--home", (dir_.path() / "home").string(),
                                option, (file / "folder").string()},
                               out)),
                  1);
        const std::string said = zbtest::readFile(out);
        EXPECT_NE(said.find("zibbo: cannot create " + file.string()), std::string::npos) << said;
        EXPECT_NE(said.find(": " + file.string() + " is not a folder\n"), std::string::npos) << said;
        EXPECT_FALSE(fs::exists(dir_.path() / "home")) << "nothing of the app ran";
    }
}

// A run's --out and --snapshots folders are its own while it runs: a second
// run that names one of them is refused before its app starts, told which
// run has it, and the first's snapshots and touches.log stay whole; folders
// of its own are the second's to use.
TEST_F(MainCommandTest, ASecondRunIntoTheFoldersOfARunningOneIsRefused) {
    const fs::path out = dir_.path() / "out";
    const fs::path shots = out / "shots";
    zbtest::writeFile(dir_.path() / "first.touches", "0.5 tap 160 240\n");
    zbtest::writeFile(dir_.path() / "second.touches", "0.2 tap 100 100\n0.3 tap 100 120\n");
    const pid_t first = start({"--headless", "--seconds", "600", "--home", (dir_.path() / "home").string(), "--config",
                               ZIBBO_CONFIG, "--out", out.string(), "--snapshots", shots.string(), "--touches",
                               (dir_.path() / "first.touches").string()},
                              dir_.path() / "first.txt");
    ASSERT_GT(first, 0);
    // The folders are taken before the launch; the touch is sent after it.
    ASSERT_TRUE(maincommand::waitWhileRunning(
        first, [&] { return maincommand::sentAt(maincommand::touchesLog(out), 1).has_value(); }))
        << zbtest::readFile(dir_.path() / "first.txt");

    struct Case {
        const char* what;
        std::vector<std::string> args;
        fs::path taken;  // the first's folder it names; none: it runs
    };
    const fs::path own = dir_.path() / "own";
    for (const auto& c : {Case{"the first's --out", {"--out", out.string()}, out},
                          Case{"the first's --snapshots", {"--out", own.string(), "--snapshots", shots.string()}, shots},
                          Case{"the first's --snapshots as its --out", {"--out", shots.string()}, shots},
                          Case{"folders of its own", {"--out", own.string(), "--snapshots", (own / "shots").string()},
                               {}}}) {
        SCOPED_TRACE(c.what);
        const fs::path home = dir_.path() / (c.taken.empty() ? "second-home" : "refused-home");
        std::optional<FreshHomes> fresh;  // a refused run must not make its home
        if (!c.taken.empty()) fresh.emplace();
        std::vector<std::string> args{"--headless", "--fast", "--seconds", "1", "--home", home.string(), "--config",
                                      ZIBBO_CONFIG, "--touches", (dir_.path() / "second.touches").string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const fs::path said = dir_.path() / "second.txt";
        const int status = finish(start(args, said));
        if (c.taken.empty()) {
            EXPECT_EQ(status, 0) << zbtest::readFile(said);
            EXPECT_EQ(maincommand::touchesLog(own).size(), 2u);
            EXPECT_FALSE(fs::exists(own / RunFolderLock::kFileName)) << "let go when the run ended";
            continue;
        }
        EXPECT_EQ(status, 1);
        EXPECT_NE(zbtest::readFile(said).find("zibbo: another zibbo run (pid " + std::to_string(first) +
                                              ") writes in " + c.taken.string() + " until it ends\n"),
                  std::string::npos)
            << zbtest::readFile(said);
        EXPECT_FALSE(fs::exists(home)) << "nothing of the app ran";
    }

    ::kill(first, SIGTERM);
    EXPECT_GE(finish(first), 0) << zbtest::readFile(dir_.path() / "first.txt");
    const std::string summary = zbtest::readFile(out / "summary.txt");
    const auto counted = summary.find("snapshots: ");
    ASSERT_NE(counted, std::string::npos) << summary;
    const size_t taken = std::strtoul(summary.c_str() + counted + 11, nullptr, 10);
    EXPECT_GT(taken, 0u) << summary;
    EXPECT_EQ(maincommand::snapshots(shots).size(), taken) << summary;
    const auto touches = maincommand::touchesLog(out);
    ASSERT_EQ(touches.size(), 1u) << zbtest::readFile(out / "touches.log");
    EXPECT_TRUE(touches[0].line == 1 && touches[0].sent);
    for (const fs::path& folder : {out, shots})
        EXPECT_FALSE(fs::exists(folder / RunFolderLock::kFileName)) << "let go when the run ended: " << folder;
}

// The lock file a run notes its process id in is its own: one planted in
// the --out folder as a link, or as another name of a file, is refused
// before the app starts, and what it leads to keeps its bytes (or is not
// made).
TEST_F(MainCommandTest, ALockFilePlantedInTheOutputFolderAsALinkIsRefusedAndItsTargetKept) {
    const FreshHomes fresh;  // a refused run must not make its home
    const fs::path precious = dir_.path() / "precious.txt";
    struct Case {
        const char* what;
        bool hardLink;
        bool targetThere;
        const char* says;
    };
    for (const auto& c : {Case{"a link to a file", false, true, "it is a link, which is not followed"},
                          Case{"a link to nothing", false, false, "it is a link, which is not followed"},
                          Case{"a second name of a file", true, true, "it is no plain file of its own"}}) {
        SCOPED_TRACE(c.what);
        const fs::path out = dir_.path() / "out";
        fs::remove_all(out);
        fs::create_directories(out);
        fs::remove(precious);
        if (c.targetThere) zbtest::writeFile(precious, "the user's own words");
        const fs::path planted = out / RunFolderLock::kFileName;
        if (c.hardLink) fs::create_hard_link(precious, planted);
        else fs::create_symlink(precious, planted);
        const fs::path said = dir_.path() / "said.txt";
        EXPECT_EQ(finish(start({"--headless", "--fast", "--seconds", "1", "--home", (dir_.path() / "home").string(),
                                "--out", out.string()},
                               said)),
                  1);
        EXPECT_NE(zbtest::readFile(said).find("zibbo: cannot lock " + planted.string() + ": " + c.says),
                  std::string::npos)
            << zbtest::readFile(said);
        if (c.targetThere) EXPECT_EQ(zbtest::readFile(precious), "the user's own words");
        else EXPECT_FALSE(fs::exists(precious)) << "nothing is made where the link leads";
        EXPECT_FALSE(fs::exists(dir_.path() / "home")) << "nothing of the app ran";
    }
}

TEST_F(MainCommandTest, AConfigurationNestedTooDeeplyEndsTheStartWithAClearError) {
    const int arrays = 100000;
    zbtest::writeFile(dir_.path() / "deep.json", R"({"rest": {"primaryHost": )" + std::string(arrays, '[') +
                                                     std::string(arrays, ']') + "}}");
    const fs::path out = dir_.path() / "out.txt";
    EXPECT_EQ(finish(start({"--headless", "--fast", "--seconds", "1", "--home", (dir_.path() / "home").string(),
                            "--config", (dir_.path() / "deep.json").string()},
                           out)),
              1);
    const std::string said = zbtest::readFile(out);
    EXPECT_NE(said.find("zibbo: configuration: the configuration file nests deeper than 64 levels"),
              std::string::npos)
        << said;
}

TEST_F(MainCommandTest, AConfigurationValueOfTheWrongKindEndsTheStartNamingIt) {
    const fs::path config = dir_.path() / "config.json";
    zbtest::writeFile(config, R"({"rest": 5, "analytics": {"phoneKey": "ZBPHONE0000000000001"}})");
    const fs::path out = dir_.path() / "out.txt";
    EXPECT_EQ(finish(start({"--headless", "--fast", "--seconds", "1", "--home", (dir_.path() / "home").string(),
                            "--config", config.string()},
                           out)),
              1);
    const std::string said = zbtest::readFile(out);
    EXPECT_NE(said.find("zibbo: configuration: " + config.string() + ": /rest must be an object, not a number\n"),
              std::string::npos)
        << said;
}

// Later starts on the home of a running instance: one with --open-url
// hands its URL over and says what the instance did with it (a running
// instance takes only a login's return: anything else is left alone, with
// the exit status 1); one without a URL hands nothing over, and the
// instance's log says nothing of it.
TEST_F(MainCommandTest, ASecondStartHandsItsUrlToTheFirstAndSaysWhatBecameOfIt) {
    const fs::path home = dir_.path() / "home";
    const fs::path outDir = dir_.path() / "out";
    fs::create_directories(outDir);
    pid_t first = start({"--headless", "--seconds", "600", "--home", home.string(), "--config", ZIBBO_CONFIG,
                         "--snapshots", (outDir / "shots").string()},
                        dir_.path() / "first.txt");
    ASSERT_GT(first, 0);
    // The first instance listens once its home is made; it answers once
    // its launch is over (the home is prepared: nothing holds it up).
    const fs::path socket = home / LaunchUrlChannel::kSocketName;
    ASSERT_TRUE(maincommand::waitWhileRunning(first, [&] { return fs::exists(socket); }))
        << zbtest::readFile(dir_.path() / "first.txt");

    const std::string appId = nlohmann::json::parse(zbtest::readFile(ZIBBO_CONFIG))["facebook"]["appId"];
    struct Case {
        std::string url;
        int status;
        std::string says;
    };
    const std::string leftAlone = "zibbo: the instance running on " + home.string() + " left the URL alone: ";
    const Case cases[] = {
        {"kxzibbo://info", 1,
         leftAlone + "a running instance takes only a login's return; kxzibbo://info is taken at launch only\n"},
        {"kxzibbo://info/howtoplay?from=second", 1,
         leftAlone + "a running instance takes only a login's return; kxzibbo://info/howtoplay (the rest left out) is "
                     "taken at launch only\n"},
        // A return that no login of the home waits for: the token in it is
        // never shown.
        {"fb" + appId + "://authorize#access_token=SECRETTOKEN&state=none", 1,
         leftAlone + "no Facebook login of this home waits for this return\n"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const fs::path said = dir_.path() / ("second" + std::to_string(++n) + ".txt");
        // No configuration: a start that hands a URL on requests nothing.
        EXPECT_EQ(finish(start({"--headless", "--home", home.string(), "--open-url", c.url}, said)), c.status)
            << zbtest::readFile(said);
        const std::string text = zbtest::readFile(said);
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        EXPECT_EQ(text.find("No REST host"), std::string::npos) << text;
        EXPECT_EQ(text.find("SECRETTOKEN"), std::string::npos) << text;
    }
    // A URL past the limit is refused before anything starts.
    EXPECT_EQ(finish(start({"--headless", "--home", home.string(), "--open-url", "zibbo://" + std::string(5000, 'a')},
                           dir_.path() / "third.txt")),
              2);
    // A start without a URL runs beside the first, which it leaves alone.
    const fs::path without = dir_.path() / "without";
    EXPECT_EQ(finish(start({"--headless", "--fast", "--seconds", "1", "--home", home.string(), "--config",
                            ZIBBO_CONFIG, "--out", without.string()},
                           dir_.path() / "without.txt")),
              0)
        << zbtest::readFile(dir_.path() / "without.txt");
    const std::string beside = zbtest::readFile(without / "summary.txt");
    EXPECT_NE(beside.find("launch URLs from other starts: not listened for (another instance is running on this "
                          "home)\n"),
              std::string::npos)
        << beside;

    // A termination request ends the first through its terminate path; it
    // heard each URL, and nothing from the start without one.
    ::kill(first, SIGTERM);
    EXPECT_GE(finish(first), 0) << zbtest::readFile(dir_.path() / "first.txt");
    const std::string summary = zbtest::readFile(outDir / "summary.txt");
    EXPECT_NE(summary.find("launch URLs from other starts: " + std::to_string(std::size(cases)) + "\n"),
              std::string::npos)
        << summary;
    EXPECT_NE(summary.find("(ended by a signal)"), std::string::npos) << summary;
    EXPECT_FALSE(fs::exists(socket));
    const std::string log = zbtest::readFile(home / "Library" / "Logs" / "zibbo.log");
    EXPECT_EQ(log.find("the URL is empty"), std::string::npos) << log;
    EXPECT_EQ(log.find("SECRETTOKEN"), std::string::npos) << log;
}

// The app's main thing, headless on app time: the character screen hears
// the voice sample, answers it into the speaker file, and a scripted tap on
// the head makes it react.
TEST_F(MainCommandTest, TheScreenAnswersTheVoiceAndReactsToATap) {
    const fs::path outDir = dir_.path() / "out";
    // A fresh home: the microphone explanation and the child-mode question
    // come first.
    zbtest::writeFile(dir_.path() / "touches.txt", "1.0 tap OK\n1.5 tap NO\n18.0 tap head\n");
    const fs::path said = dir_.path() / "app.txt";
    EXPECT_EQ(finish(start({"--headless", "--fast", "--seconds", "19", "--home", (dir_.path() / "home").string(),
                            "--config", ZIBBO_CONFIG, "--mic", std::string(ZIBBO_RESOURCES) + "/voice_sample.wav",
                            "--speaker", (outDir / "answer.wav").string(), "--snapshots", (outDir / "shots").string(),
                            "--touches", (dir_.path() / "touches.txt").string()},
                           said)),
              0)
        << zbtest::readFile(said);
    const std::string summary = zbtest::readFile(outDir / "summary.txt");
    EXPECT_NE(summary.find(": 1 utterance(s), answered 1\n"), std::string::npos) << summary;
    EXPECT_NE(summary.find("touches: 3 of 3"), std::string::npos) << summary;
    // The answer: seconds of 44100 Hz sound in the speaker file.
    const std::string wav = zbtest::readFile(outDir / "answer.wav");
    ASSERT_GT(wav.size(), 44u);
    std::uint32_t rate = 0;
    std::memcpy(&rate, wav.data() + 24, 4);
    EXPECT_EQ(rate, 44100u);
    EXPECT_GT(wav.size(), 44100u * 2 * 2) << "at least two seconds played";
    // The screen changed within half a second of the tap.
    EXPECT_TRUE(maincommand::shotBetween(outDir / "shots", 18.0, 18.5));
}

// The microphone file is removed as soon as the app has opened it: the app
// goes on hearing it to the end of the run, in every listening turn.
TEST_F(MainCommandTest, AMicrophoneFileRemovedDuringTheRunIsHeardToTheEnd) {
    const fs::path mic = dir_.path() / "voice.wav";
    fs::copy_file(std::string(ZIBBO_RESOURCES) + "/voice_sample.wav", mic);
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, mic.c_str(), IN_OPEN | IN_CLOSE_NOWRITE), 0);
    const fs::path outDir = dir_.path() / "out";
    zbtest::writeFile(dir_.path() / "touches.txt", "1.0 tap OK\n1.5 tap NO\n");
    const fs::path said = dir_.path() / "app.txt";
    const pid_t app = start({"--headless", "--fast", "--seconds", "19", "--home", (dir_.path() / "home").string(),
                             "--config", ZIBBO_CONFIG, "--mic", mic.string(), "--speaker",
                             (outDir / "answer.wav").string(), "--touches", (dir_.path() / "touches.txt").string()},
                            said);
    ASSERT_GT(app, 0);
    const bool sawOpen = maincommand::awaitMicrophoneEvent(watch, IN_OPEN, 120000);
    if (sawOpen) fs::remove(mic);
    ::close(watch);
    EXPECT_TRUE(sawOpen) << "the app never opened the microphone file";
    EXPECT_EQ(finish(app), 0) << zbtest::readFile(said);
    const std::string summary = zbtest::readFile(outDir / "summary.txt");
    EXPECT_NE(summary.find(": 1 utterance(s), answered 1\n"), std::string::npos) << summary;
}

// What answered the last touch is the animation the touch started, never
// one the character starts by itself as the touch lands: on a fresh home
// the intro yawn starts as the child-mode question's "NO" lands; on the next
// start the first idle blink starts (at 3.60 s to 3.65 s) as the slap's tap
// lands, and the frames show the slap.
TEST_F(MainCommandTest, TheLastTouchIsAnsweredByTheAnimationItStarted) {
    struct Case {
        const char* touches;
        const char* seconds;
        const char* lastTouch;
        const char* answer;  // what follows the last touch on its line
    };
    const Case cases[] = {
        {"1.0 tap OK\n1.5 tap NO\n", "3", "last touch: the script's \"NO\" at 1.50 s, ",
         "no animation started for it\n"},
        {"3.6 tap head\n", "6", "last touch: the script's \"head\" at 3.60 s, ", "answered by the animation \"knockout\" at "},
    };
    // The microphone hears silence: the character only listens.
    const fs::path silence = dir_.path() / "silence.wav";
    const std::vector<std::int16_t> quiet(11025 * 7, 0);
    ASSERT_TRUE(audio::writeWav16(silence, quiet.data(), quiet.size(), 11025, 1).hasValue());
    const fs::path home = dir_.path() / "home";
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.touches);
        const fs::path runDir = dir_.path() / ("run-" + std::to_string(++run));
        fs::create_directories(runDir);
        zbtest::writeFile(runDir / "touches.txt", c.touches);
        const fs::path said = runDir / "app.txt";
        EXPECT_EQ(finish(start({"--headless", "--fast", "--seconds", c.seconds, "--home", home.string(), "--config",
                                ZIBBO_CONFIG, "--mic", silence.string(), "--touches",
                                (runDir / "touches.txt").string(), "--out", (runDir / "out").string()},
                               said)),
                  0)
            << zbtest::readFile(said);
        const std::string summary = zbtest::readFile(runDir / "out" / "summary.txt");
        const auto last = summary.find(c.lastTouch);
        ASSERT_NE(last, std::string::npos) << summary;
        EXPECT_EQ(summary.compare(last + std::strlen(c.lastTouch), std::strlen(c.answer), c.answer), 0) << summary;
    }
}

// With a display the app opens its desktop window (an X server of the
// test's own, SDL's dummy audio for the speaker and the microphone). Where
// SDL finds no audio at all, the window has no microphone, and the summary
// says so rather than counting what nothing heard. The speaker line says
// where the app plays: on SDL's dummy driver, to nothing.
TEST_F(MainCommandTest, WithADisplayTheAppRunsInADesktopWindow) {
    if (!zbtest::haveXvfb()) GTEST_SKIP() << "Xvfb is not installed";
    zbtest::VirtualDisplay display;
    if (display.name().empty()) GTEST_SKIP() << "Xvfb cannot run here";
    // The first start's questions answered beforehand, headless: the
    // character screen listens as soon as the window's run launches.
    const fs::path home = dir_.path() / "home";
    zbtest::writeFile(dir_.path() / "first.txt", "1.0 tap OK\n1.5 tap NO\n");
    ASSERT_EQ(finish(start({"--headless", "--fast", "--seconds", "3", "--home", home.string(), "--config",
                            ZIBBO_CONFIG, "--touches", (dir_.path() / "first.txt").string(), "--out",
                            (dir_.path() / "first").string()},
                           dir_.path() / "first.log")),
              0)
        << zbtest::readFile(dir_.path() / "first.log");
    struct Case {
        const char* audio;  // SDL's audio driver
        const char* heard;
        const char* speaker;
    };
    for (const Case c : {Case{"dummy", "heard from the microphone: 0 utterance(s), answered 0\n",
                              "speaker: SDL's dummy audio driver (SDL_AUDIODRIVER=dummy), which plays to nothing"},
                         Case{"none-at-all", "heard from the microphone: nothing, there was no microphone\n",
                              "speaker: "}}) {
        SCOPED_TRACE(c.audio);
        const fs::path outDir = dir_.path() / (std::string("out-") + c.audio);
        const std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
        pid_t app = start({"--seconds", "2", "--home", home.string(), "--config", ZIBBO_CONFIG, "--snapshots",
                           (outDir / "shots").string()},
                          dir_.path() / "app.txt",
                          {"DISPLAY=" + display.name(), "SDL_VIDEODRIVER=x11", std::string("SDL_AUDIODRIVER=") + c.audio,
                           zbtest::kNoSessionBusEnv,
                           // The desktop libraries keep memory for the whole process.
                           "ASAN_OPTIONS=" + (asan.empty() ? std::string() : asan + ":") + "detect_leaks=0"});
        const int status = finish(app);
        EXPECT_EQ(status, 0);
        const std::string summary = zbtest::readFile(outDir / "summary.txt");
        EXPECT_NE(summary.find("window: desktop\n"), std::string::npos)
            << summary << zbtest::readFile(dir_.path() / "app.txt");
        EXPECT_EQ(summary.find("(fast)"), std::string::npos) << "a window runs on the real clock";
        EXPECT_NE(summary.find(c.heard), std::string::npos) << summary;
        EXPECT_NE(summary.find(c.speaker), std::string::npos) << summary;
    }
}

// The share of a box of a snapshot (in the phone's points) whose pixels
// `is` takes.
template <typename Is>
double shareOf(const ui::Image& shot, double x, double y, double w, double h, Is is) {
    const double scale = shot.pixelWidth() / 320.0;
    int taken = 0, all = 0;
    for (int py = int(y * scale); py < int((y + h) * scale); ++py)
        for (int px = int(x * scale); px < int((x + w) * scale); ++px, ++all) taken += is(shot.pixelAt(px, py));
    return all ? double(taken) / all : 0;
}

// How far Zibbo's mouth is open in a snapshot of him talking: the share of
// the box around his mouth that its dark inside takes (a closed mouth shows
// none). Nothing where he is not talking: his eyes are not wide open (a
// yawn opens the mouth with the eyes shut), or his mouth is shut.
std::optional<double> talkingMouth(const ui::Image& shot) {
    const double whites =
        shareOf(shot, 95, 80, 130, 60, [](const ui::Color& c) { return c.r > 0.9 && c.g > 0.9 && c.b > 0.9; });
    const double inside = shareOf(shot, 125, 150, 70, 55, [](const ui::Color& c) {
        return c.r > 0.27 && c.r < 0.67 && c.g < 0.16 && c.b > 0.04 && c.b < 0.32;
    });
    if (whites < 0.16 || inside < 0.065) return std::nullopt;
    return inside;
}

// In the window on a machine without a sound device (SDL finds none), the
// first-start questions answered as first-start.txt answers them, Zibbo
// hears the voice sample and answers it, his answer playing to no device on
// the app's clock, his mouth moving with it, and the summary says that it
// was not heard.
TEST_F(MainCommandTest, WithoutASoundDeviceTheWindowAnswersTheVoiceAndSaysItWasNotHeard) {
    if (!zbtest::haveXvfb()) GTEST_SKIP() << "Xvfb is not installed";
    zbtest::VirtualDisplay display("1024x768x24");
    if (display.name().empty()) GTEST_SKIP() << "Xvfb cannot run here";
    // The first-run preparation, headless; the questions are left for the
    // window's run.
    ASSERT_EQ(finish(start({"--headless", "--fast", "--seconds", "1", "--home", (dir_.path() / "home").string(),
                            "--config", ZIBBO_CONFIG, "--out", (dir_.path() / "first").string()},
                           dir_.path() / "first.txt")),
              0)
        << zbtest::readFile(dir_.path() / "first.txt");
    const fs::path outDir = dir_.path() / "out";
    const std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    pid_t app = start({"--seconds", "30", "--home", (dir_.path() / "home").string(), "--config", ZIBBO_CONFIG, "--mic",
                       std::string(ZIBBO_RESOURCES) + "/voice_sample.wav", "--touches",
                       std::string(ZIBBO_RESOURCES) + "/first-start.txt", "--snapshots",
                       (dir_.path() / "shots").string(), "--out", outDir.string()},
                      dir_.path() / "app.txt",
                      {"DISPLAY=" + display.name(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=none-at-all",
                       zbtest::kNoSessionBusEnv,
                       // The desktop libraries keep memory for the whole process.
                       "ASAN_OPTIONS=" + (asan.empty() ? std::string() : asan + ":") + "detect_leaks=0"});
    EXPECT_EQ(finish(app), 0) << zbtest::readFile(dir_.path() / "app.txt");
    const std::string summary = zbtest::readFile(outDir / "summary.txt");
    EXPECT_NE(summary.find("window: desktop\n"), std::string::npos) << summary;
    EXPECT_NE(summary.find("touches: 2 of 2"), std::string::npos) << summary;
    EXPECT_NE(summary.find("voice_sample.wav: 1 utterance(s), answered 1\n"), std::string::npos) << summary;
    EXPECT_NE(summary.find("speaker: none, there was no sound device, so the answers were not heard\n"),
              std::string::npos)
        << summary;
    // While he answers, his mouth opens and closes with the answer.
    std::vector<double> openings;
    for (const auto& shot : maincommand::snapshots(dir_.path() / "shots"))
        if (const auto image = ui::Image::withContentsOfFile(shot.path))
            if (const auto mouth = talkingMouth(*image)) openings.push_back(*mouth);
    ASSERT_GE(openings.size(), 2u) << "snapshots of Zibbo talking";
    const auto [least, most] = std::minmax_element(openings.begin(), openings.end());
    EXPECT_GT(*most - *least, 0.065) << "his mouth opens by " << *least << " to " << *most << " of its box";
}

// What libavformat reads in a media file: its container, its streams'
// codecs and durations, and whether every packet reads back.
struct MediaInfo {
    std::string container;
    std::vector<AVCodecID> codecs;
    std::vector<double> seconds;
    std::vector<std::int64_t> bytes;  // of each stream's packets
    bool readsThrough = false;
};

std::optional<MediaInfo> probe(const fs::path& path) {
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return std::nullopt;
    MediaInfo info;
    if (avformat_find_stream_info(fmt, nullptr) >= 0) {
        info.container = fmt->iformat->name;
        for (unsigned i = 0; i < fmt->nb_streams; ++i) {
            const AVStream* st = fmt->streams[i];
            info.codecs.push_back(st->codecpar->codec_id);
            info.seconds.push_back(st->duration > 0 ? st->duration * av_q2d(st->time_base) : 0.0);
        }
        info.bytes.assign(fmt->nb_streams, 0);
        AVPacket* pkt = av_packet_alloc();
        int status = 0;
        while ((status = av_read_frame(fmt, pkt)) >= 0) {
            if (pkt->stream_index >= 0 && static_cast<unsigned>(pkt->stream_index) < fmt->nb_streams)
                info.bytes[static_cast<size_t>(pkt->stream_index)] += pkt->size;
            av_packet_unref(pkt);
        }
        info.readsThrough = status == AVERROR_EOF;
        av_packet_free(&pkt);
    }
    avformat_close_input(&fmt);
    return info;
}

// The README's video example on a fresh home: the shipped first-start
// script answers the questions, the recording is exported as MPEG-4 where
// the machine encodes it, and as MJPEG AVI on a device without the encoder.
TEST_F(MainCommandTest, ARecordedRunExportsAPlayableVideo) {
    struct Case {
        std::vector<std::string> device;
        const char* file;
        const char* container;
        std::vector<AVCodecID> codecs;
        double endCard;  // seconds of end card after the recording
    };
    const Case cases[] = {
        {{}, "AR_Video.mp4", "mp4", {AV_CODEC_ID_H264, AV_CODEC_ID_AAC}, 3.0},
        {{"--no-video-encoder"}, "AR_Video.avi", "avi", {AV_CODEC_ID_MJPEG, AV_CODEC_ID_PCM_S16LE}, 0.0},
    };
    // The microphone hears silence, so no answer is cut into the recording.
    const fs::path silence = dir_.path() / "silence.wav";
    const std::vector<std::int16_t> quiet(11025 * 14, 0);
    ASSERT_TRUE(audio::writeWav16(silence, quiet.data(), quiet.size(), 11025, 1).hasValue());
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path runDir = dir_.path() / ("run-" + std::to_string(++run));
        const fs::path outDir = runDir / "out";
        const fs::path videoDir = runDir / "video";
        const fs::path said = runDir / "app.txt";
        fs::create_directories(runDir);
        std::vector<std::string> args{"--headless", "--fast", "--seconds", "12", "--home", (runDir / "home").string(),
                                      "--config", ZIBBO_CONFIG, "--mic", silence.string(), "--speaker",
                                      (outDir / "answer.wav").string(), "--touches",
                                      std::string(ZIBBO_RESOURCES) + "/first-start.txt", "--record", "6:9",
                                      "--export", videoDir.string()};
        args.insert(args.end(), c.device.begin(), c.device.end());
        EXPECT_EQ(finish(start(args, said)), 0) << zbtest::readFile(said);
        const std::string summary = zbtest::readFile(outDir / "summary.txt");
        const auto at = summary.find("recording: 6 s to 9 s, ");
        ASSERT_NE(at, std::string::npos) << summary;
        EXPECT_NEAR(std::atof(summary.c_str() + at + 23), 3.0, 0.15) << "the recording lasts from press to press";
        EXPECT_EQ(summary.find("warning: recording"), std::string::npos) << summary;
        EXPECT_NE(summary.find("exported: " + (videoDir / c.file).string()), std::string::npos) << summary;
        std::vector<std::string> written;
        for (const auto& e : fs::directory_iterator(videoDir)) written.push_back(e.path().filename().string());
        EXPECT_EQ(std::count(written.begin(), written.end(), c.file), 1) << "one video, of the device's format";
        EXPECT_EQ(written.size(), c.endCard > 0 ? 2u : 1u) << "the MPEG-4 export's sound beside it";

        // Whole seconds, one more after the three between the presses; the
        // pictures last as long as the sound and the end card after it.
        const double recorded = 4.0;
        const auto video = probe(videoDir / c.file);
        ASSERT_TRUE(video);
        EXPECT_NE(video->container.find(c.container), std::string::npos) << video->container;
        ASSERT_EQ(video->codecs, c.codecs);
        EXPECT_NEAR(video->seconds[0], recorded + c.endCard, 0.05);
        if (c.codecs[1] == AV_CODEC_ID_PCM_S16LE)
            EXPECT_EQ(video->bytes[1], static_cast<std::int64_t>(recorded) * 88200) << "one chunk a second";
        else
            EXPECT_NEAR(video->seconds[1], recorded, 0.1);
        EXPECT_TRUE(video->readsThrough);
        if (c.endCard > 0) {
            const auto wav = probe(videoDir / "AR_Audio.wav");
            ASSERT_TRUE(wav);
            ASSERT_EQ(wav->seconds.size(), 1u);
            EXPECT_DOUBLE_EQ(wav->seconds[0], recorded);
        }

        // The summary says what the files hold: the sound, the pictures and
        // the end card after them.
        const std::string line = summary.substr(at, summary.find('\n', at) - at);
        const auto held = line.find(" s recorded (exported in whole seconds: ");
        ASSERT_NE(held, std::string::npos) << line;
        double sound = 0, pictures = 0, endCard = 0;
        ASSERT_EQ(std::sscanf(line.c_str() + held, " s recorded (exported in whole seconds: %lf s of sound, the video %lf s",
                              &sound, &pictures),
                  2)
            << line;
        const auto card = line.find(" plus a ", held);
        if (card != std::string::npos) {
            ASSERT_EQ(std::sscanf(line.c_str() + card, " plus a %lf s end card", &endCard), 1) << line;
        }
        EXPECT_EQ(line.back(), ')') << line;
        EXPECT_DOUBLE_EQ(endCard, c.endCard) << line;
        EXPECT_NEAR(pictures + endCard, video->seconds[0], 0.05) << line;
        if (c.codecs[1] == AV_CODEC_ID_PCM_S16LE) {
            EXPECT_DOUBLE_EQ(sound, video->bytes[1] / 88200.0) << line;
        } else {
            EXPECT_NEAR(sound, video->seconds[1], 0.1) << line;
            EXPECT_DOUBLE_EQ(sound, probe(videoDir / "AR_Audio.wav")->seconds.at(0)) << line;
        }
    }
}

// Where a run's own files go: the --out folder, else beside the
// snapshots folder; the answer is there too when no --speaker names it.
TEST_F(MainCommandTest, TheSummaryAndTheAnswerGoToTheOutFolder) {
    struct Case {
        std::vector<std::string> out;
        fs::path expected;
    };
    const fs::path base = dir_.path();
    const Case cases[] = {
        {{"--out", (base / "a" / "run").string()}, base / "a" / "run"},
        {{}, base / "b"},
    };
    const char* letters[] = {"a", "b"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const fs::path shots = base / letters[i] / "shots";
        // The first-start questions answered, the yawn plays into the answer.
        std::vector<std::string> args{"--headless", "--fast", "--seconds", "6", "--home",
                                      (base / letters[i] / "home").string(), "--config", ZIBBO_CONFIG, "--mic",
                                      std::string(ZIBBO_RESOURCES) + "/voice_sample.wav", "--snapshots", shots.string(),
                                      "--touches", std::string(ZIBBO_RESOURCES) + "/first-start.txt"};
        args.insert(args.end(), c.out.begin(), c.out.end());
        const fs::path said = base / (std::string(letters[i]) + ".txt");
        EXPECT_EQ(finish(start(args, said)), 0) << zbtest::readFile(said);
        const std::string summary = zbtest::readFile(c.expected / "summary.txt");
        EXPECT_NE(summary.find("speaker: " + (c.expected / "answer.wav").string()), std::string::npos) << summary;
        EXPECT_GT(fs::file_size(c.expected / "answer.wav"), 44u);
        EXPECT_NE(zbtest::readFile(said).find("summary: " + (c.expected / "summary.txt").string()), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(base / "a" / "summary.txt")) << "nothing beside the snapshots when --out names a folder";
    EXPECT_FALSE(fs::exists(base / "a" / "answer.wav"));
}

// A run that ends with 0 leaves the speaker file it names, this run's own:
// on a home whose first-start questions keep the sound closed nothing
// plays in 4 s, and the file holds no frames at the app's 44100 Hz, over
// what an earlier run left there.
TEST_F(MainCommandTest, ASpeakerFileIsWrittenWhenNothingPlayed) {
    struct Case {
        std::vector<std::string> args;
        fs::path speaker;
    };
    const fs::path base = dir_.path();
    const Case cases[] = {
        {{"--speaker", (base / "short.wav").string()}, base / "short.wav"},
        {{"--mic", maincommand::silenceOf(base, 2).string(), "--out", (base / "out").string()},
         base / "out" / "answer.wav"},
    };
    fs::create_directories(base / "out");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speaker);
        zbtest::writeFile(c.speaker, "an earlier run's file");
        std::vector<std::string> args{"--headless", "--fast", "--seconds", "4", "--home", (base / "home").string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const fs::path said = base / "said.txt";
        EXPECT_EQ(finish(start(args, said)), 0) << zbtest::readFile(said);
        EXPECT_NE(zbtest::readFile(said).find("speaker: " + c.speaker.string() + "\n"), std::string::npos)
            << zbtest::readFile(said);
        const auto info = audio::readWavInfo(c.speaker);
        ASSERT_TRUE(info.hasValue()) << info.error().message;
        EXPECT_EQ(info->format.sampleRate, 44100u);
        EXPECT_EQ(info->frames, 0u) << "nothing played";
    }
}

TEST_F(MainCommandTest, OptionValuesAreCheckedBeforeTheAppStarts) {
    const FreshHomes fresh;  // the refused run must not make its home
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const std::string home = (dir_.path() / "home").string();
    for (const auto& c : {Case{{"--record", "6"}, "--record wants START:STOP"},
                          Case{{"--record", "6:4"}, "--record wants 0 <= START < STOP"},
                          Case{{"--record", "x:4"}, "--record wants START:STOP"},
                          Case{{"--export", "v"}, "--export needs --record"},
                          Case{{"--seconds", "5", "--record", "1:6"}, "--record stops after the run's --seconds"},
                          Case{{"--record", "1e0:6"}, "--record wants START:STOP"},
                          Case{{"--record", " 1:6"}, "--record wants START:STOP"},
                          Case{{"--seconds", "0x10"}, "--seconds wants a number of seconds above 0 (at most 86400)"},
                          Case{{"--seconds", "1e1"}, "--seconds wants a number of seconds above 0 (at most 86400)"},
                          Case{{"--seconds", " 5"}, "--seconds wants a number of seconds above 0 (at most 86400)"},
                          Case{{"--seconds", "5 "}, "--seconds wants a number of seconds above 0 (at most 86400)"},
                          Case{{"--device", "iphone7"},
                               "--device iphone7 is none of the devices (ipad, ipad-retina, iphone-retina, "
                               "iphone5, iphone-low)"}}) {
        std::vector<std::string> args{"--headless", "--fast", "--home", home};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const fs::path out = dir_.path() / "out.txt";
        EXPECT_EQ(finish(start(args, out)), 2) << c.says;
        const std::string text = zbtest::readFile(out);
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
    }
    EXPECT_FALSE(fs::exists(home)) << "nothing of the app ran";
}

// An empty value (a script's unset variable) is no value: it never stands
// for the option's default, such as the user's own home. Nor does an empty
// ZIBBO_HOME (a script's `ZIBBO_HOME=$DIR` with DIR unset) stand for the
// home's default, the user's data folder (here the test's own).
TEST_F(MainCommandTest, AnEmptyOptionValueEndsTheCommandNamingTheOption) {
    const fs::path home = dir_.path() / "default-home";
    const fs::path user = dir_.path() / "user";
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        std::string says;
    };
    std::vector<Case> cases;
    for (const char* option : {"--home", "--device", "--config", "--mic", "--speaker", "--snapshots", "--out",
                               "--open-url", "--touches", "--record", "--export", "--seconds"})
        cases.push_back(Case{{option, ""},
                             {"ZIBBO_HOME=" + home.string()},
                             std::string("zibbo: ") + option + " needs a value, not an empty one"});
    cases.push_back(Case{{},
                         {"ZIBBO_HOME=", "HOME=" + user.string(), "XDG_DATA_HOME=" + (user / "data").string(),
                          "ZIBBO_KEYCHAIN_DIR=" + (user / "keychain").string()},
                         "zibbo: ZIBBO_HOME is set but empty"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        std::vector<std::string> args{"--headless", "--fast", "--seconds", "1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const fs::path out = dir_.path() / "out.txt";
        EXPECT_EQ(finish(start(args, out, c.env)), 2);
        const std::string text = zbtest::readFile(out);
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
    }
    EXPECT_FALSE(fs::exists(home)) << "nothing of the app ran";
    EXPECT_FALSE(fs::exists(user)) << "nothing of the app ran";
}

// The help is the reference of the options: it names every form of a
// touch script's line and every file of the --out folder.
TEST_F(MainCommandTest, TheHelpNamesEveryTouchLineAndEveryFileOfTheOutFolder) {
    const fs::path out = dir_.path() / "help.txt";
    ASSERT_EQ(finish(start({"--help"}, out)), 0);
    const std::string help = zbtest::readFile(out);
    for (const char* said : {"tap X Y", "stroke X1 Y1 X2 Y2", "tap NAME", "wait NAME", "+SECONDS", "summary.txt",
                             "opened-urls.txt", "touches.log", "answer.wav",
                             // the ranges the errors of the number options state
                             "0 < N <= 86400", "0 <= START < STOP <= 86400"})
        EXPECT_NE(help.find(said), std::string::npos) << said << "\n" << help;
}

// The share journey: Photos saves the video, Mail opens the mail sheet,
// which shows what is sent (its fields' captions and the video attached,
// by name and size, with a document in the sheet's tint beside them), and
// Send puts the message into the outbox.
TEST_F(MainCommandTest, ARecordingEndsOnTheSharingScreenWhereTheScriptSharesIt) {
    const fs::path outDir = dir_.path() / "out";
    const fs::path pictures = dir_.path() / "pictures";
    const fs::path home = dir_.path() / "home";
    fs::create_directories(pictures);
    const fs::path said = dir_.path() / "app.txt";
    EXPECT_EQ(finish(start({"--headless", "--fast", "--seconds", "22", "--home", home.string(), "--config",
                            ZIBBO_CONFIG, "--mic", std::string(ZIBBO_RESOURCES) + "/voice_sample.wav", "--speaker",
                            (outDir / "answer.wav").string(), "--record", "6:11", "--export",
                            (dir_.path() / "video").string(), "--touches",
                            std::string(ZIBBO_RESOURCES) + "/share.txt", "--snapshots",
                            (outDir / "shots").string()},
                           said, {"XDG_PICTURES_DIR=" + pictures.string()})),
              0)
        << zbtest::readFile(said);
    const std::string summary = zbtest::readFile(outDir / "summary.txt");
    EXPECT_NE(summary.find("touches: 5 of 5"), std::string::npos) << "OK, NO, Photos, Mail and Send were on show\n"
                                                                  << summary;
    const std::string video = zbtest::readFile(dir_.path() / "video" / "AR_Video.mp4");
    ASSERT_FALSE(video.empty());
    std::vector<fs::path> saved, sent;
    for (const auto& e : fs::directory_iterator(pictures)) saved.push_back(e.path());
    ASSERT_EQ(saved.size(), 1u) << "Photos saved the video";
    EXPECT_EQ(zbtest::readFile(saved[0]), video);
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(home / "Outbox", ec)) sent.push_back(e.path());
    ASSERT_EQ(sent.size(), 1u) << "Send put the message in the outbox";
    EXPECT_EQ(sent[0].extension(), ".eml");
    EXPECT_NE(zbtest::readFile(sent[0]).find("Mewzie.mp4"), std::string::npos) << "with the video attached";

    // The mail sheet just before the tap on Send (the script's 20.0 s).
    const auto last = summary.find("last touch: the script's \"Send\" at ");
    ASSERT_NE(last, std::string::npos) << summary;
    double sendAt = 0;
    ASSERT_EQ(std::sscanf(summary.c_str() + last, "last touch: the script's \"Send\" at %lf s", &sendAt), 1) << summary;
    const auto shot = maincommand::shotAt(outDir / "shots", sendAt - 0.01);
    ASSERT_TRUE(shot) << summary;
    SCOPED_TRACE("the mail sheet: " + shot->path.filename().string());
    const ui::ImagePtr sheet = ui::Image::withContentsOfFile(shot->path);
    ASSERT_TRUE(sheet);
    // Counts the pixels that pass `test` in a rectangle given in points (the
    // default phone is 320 points wide).
    const double scale = sheet->pixelWidth() / 320.0;
    const auto count = [&](double x, double y, double w, double h, auto test) {
        int n = 0;
        for (int py = int(y * scale); py < int((y + h) * scale); ++py)
            for (int px = int(x * scale); px < int((x + w) * scale); ++px) n += test(sheet->pixelAt(px, py)) ? 1 : 0;
        return n;
    };
    const auto inked = [](ui::Color c) { return c.r < 0.6 && c.g < 0.6 && c.b < 0.6; };
    const auto tint = [](ui::Color c) { return c.b > 0.75 && c.r < 0.3 && c.g < 0.6; };
    const int area = int(scale) * int(scale);
    EXPECT_GT(count(0, 66, 100, 40, inked), 20 * area) << "the recipients' caption";
    EXPECT_GT(count(0, 110, 100, 40, inked), 20 * area) << "the subject's caption";
    // Below the fields (the message is empty here): the attachment.
    EXPECT_GT(count(0, 150, 60, 90, tint), 800 * area) << "the attachment's document";
    EXPECT_GT(count(50, 150, 270, 90, inked), 60 * area) << "the attachment's name and size";
}

// Without --export, Photos first converts the recording on the sharing
// screen behind its "Converting video..." bar. The conversion runs on a
// worker thread in real time; a fast run keeps app time to it meanwhile, so
// the snapshots show the bar filling step by step rather than standing still
// and then jumping.
TEST_F(MainCommandTest, TheConvertingBarFillsAcrossTheSnapshotsOfAFastRun) {
    const fs::path outDir = dir_.path() / "out";
    const fs::path pictures = dir_.path() / "pictures";
    fs::create_directories(pictures);
    zbtest::writeFile(dir_.path() / "touches.txt", "2.0 tap OK\n2.5 tap NO\n13.0 tap Photos\n");
    const fs::path said = dir_.path() / "app.txt";
    EXPECT_EQ(finish(start({"--headless", "--fast", "--seconds", "20", "--home", (dir_.path() / "home").string(),
                            "--config", ZIBBO_CONFIG, "--mic", std::string(ZIBBO_RESOURCES) + "/voice_sample.wav",
                            "--record", "6:11", "--touches", (dir_.path() / "touches.txt").string(), "--snapshots",
                            (outDir / "shots").string(), "--out", outDir.string()},
                           said, {"XDG_PICTURES_DIR=" + pictures.string()})),
              0)
        << zbtest::readFile(said);
    // The bar's fill (green) along the middle of its track, in points from
    // the track's left end, per snapshot after the tap on Photos.
    std::vector<std::pair<double, int>> fills;
    for (const auto& shot : maincommand::snapshots(outDir / "shots")) {
        if (shot.at < 13.0) continue;
        const ui::ImagePtr image = ui::Image::withContentsOfFile(shot.path);
        ASSERT_TRUE(image) << shot.path;
        const double scale = image->pixelWidth() / 320.0;
        int green = 0;
        for (int x = int(72 * scale); x < int(248 * scale); ++x) {
            const ui::Color c = image->pixelAt(x, int(266 * scale));
            green += c.g > c.r + 0.15 && c.g > c.b + 0.1 ? 1 : 0;
        }
        fills.emplace_back(shot.at, int(green / scale));
    }
    std::string seen;
    for (const auto& [at, fill] : fills) seen += std::to_string(at) + " s: " + std::to_string(fill) + " pt\n";
    // Snapshots on which the bar shows part of the conversion, each fuller
    // than the one before.
    int growing = 0, last = 0;
    for (const auto& [at, fill] : fills)
        if (fill > last && fill < 170) {
            ++growing;
            last = fill;
        }
    EXPECT_GE(growing, 3) << "the bar's fill after the tap on Photos:\n" << seen;
}

// A mail the outbox cannot take ends in the error alert, not in a crash:
// after its OK the sharing screen closes and Zibbo answers a tap again.
TEST_F(MainCommandTest, AMailTheOutboxCannotTakeEndsInAnAlertAndTheAppCarriesOn) {
    const fs::path outDir = dir_.path() / "out";
    const fs::path home = dir_.path() / "home";
    // The outbox is the process file system, which takes no new file, not
    // even from root.
    fs::create_directories(home);
    fs::create_directory_symlink("/proc", home / "Outbox");
    zbtest::writeFile(dir_.path() / "touches.txt",
                      "2.0 tap OK\n2.5 tap NO\n13.0 tap Mail\n16.0 tap Send\n"
                      "19.0 tap OK     # the error alert\n21.0 tap close\n24.0 tap head\n");
    const fs::path said = dir_.path() / "app.txt";
    EXPECT_EQ(finish(start({"--headless", "--fast", "--seconds", "25", "--home", home.string(), "--config",
                            ZIBBO_CONFIG, "--mic", std::string(ZIBBO_RESOURCES) + "/voice_sample.wav", "--record",
                            "6:11", "--export", (dir_.path() / "video").string(), "--touches",
                            (dir_.path() / "touches.txt").string(), "--snapshots", (outDir / "shots").string()},
                           said)),
              0)
        << zbtest::readFile(said);
    const std::string summary = zbtest::readFile(outDir / "summary.txt");
    EXPECT_NE(summary.find("touches: 7 of 7"), std::string::npos)
        << "OK, NO, Mail, Send, the error alert's OK, the sharing screen's close and Zibbo's head were on show\n"
        << summary;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(home, fs::directory_options::none, ec))
        EXPECT_NE(e.path().extension(), ".eml") << e.path();
    // Zibbo reacted within half a second of the tap on its head.
    EXPECT_TRUE(maincommand::shotBetween(outDir / "shots", 24.0, 24.5));
}

}  // namespace

#endif
