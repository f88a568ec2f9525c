// What a `zibbo` start meets: prepared frames or sounds that went missing
// since the last start, a signal at its very start, preferences that cannot
// be stored where they belong, and a caches folder that cannot be used.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "MainCommandSupport.h"
#include "platform/audio/WavFile.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/Keychain.h"
#include "support/TestSupport.h"

#ifdef ZIBBO_BIN

namespace fs = std::filesystem;

namespace {

using maincommand::finish;
using maincommand::FreshHomes;
using maincommand::journalOf;
using maincommand::keptAsideBeside;
using maincommand::MainCommandTest;
using maincommand::MakerServer;
using maincommand::start;
using nlohmann::json;

// The first-start questions: the microphone explanation and child mode.
constexpr const char* kStartupAnswers = "1.0 tap OK\n1.5 tap NO\n";

bool startupMentions(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Every file below `folder`, by its path inside it, with its size.
std::map<std::string, std::uintmax_t> filesBelow(const fs::path& folder) {
    std::map<std::string, std::uintmax_t> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file()) files[fs::relative(it->path(), folder).string()] = it->file_size();
    return files;
}

// The entries of `folder` in name order: its sub-folders, or its files; not
// the hidden ones (the preparation's record).
std::vector<fs::path> entriesOf(const fs::path& folder, bool folders) {
    std::vector<fs::path> entries;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory() == folders && !it->path().filename().string().starts_with("."))
            entries.push_back(it->path());
    std::sort(entries.begin(), entries.end());
    return entries;
}

void removeFirst(const fs::path& folder, bool folders) {
    const auto entries = entriesOf(folder, folders);
    ASSERT_FALSE(entries.empty()) << folder;
    fs::remove_all(entries.front());
}

void emptyFolder(const fs::path& folder) {
    for (bool folders : {true, false})
        for (const auto& e : entriesOf(folder, folders)) fs::remove_all(e);
}

// A home prepared by a first start loses part of its frames or sounds; the
// next start prepares them again, as at the first start, and the one after
// finds nothing to do. A preparation puts a whole new folder in place of the
// damaged one, so one case a kind runs it here (the frames' takes a second
// of extraction); what each kind of damage schedules is the first-run
// screen's table.
TEST_F(MainCommandTest, PreparedFramesOrSoundsThatWentMissingArePreparedAgain) {
    const FreshHomes fresh;  // the first start prepares the home
    const fs::path home = dir_.path() / "home";
    const fs::path frames = home / "Documents" / "Animations" / "AnimationsZibbo";
    const fs::path sounds = home / "Documents" / "Sounds";
    int runs = 0;
    // One start of a few app seconds; answers its summary.
    auto run = [&]() {
        const fs::path outDir = dir_.path() / ("out" + std::to_string(++runs));
        const fs::path said = dir_.path() / ("said" + std::to_string(runs) + ".txt");
        EXPECT_EQ(finish(start({"--headless", "--fast", "--seconds", "2", "--home", home.string(), "--config",
                                ZIBBO_CONFIG, "--out", outDir.string()},
                               said)),
                  0)
            << zbtest::readFile(said);
        return zbtest::readFile(outDir / "summary.txt");
    };
    const std::string first = run();
    ASSERT_TRUE(startupMentions(first, "first-run preparation: ran\n")) << first;
    const auto preparedFrames = filesBelow(frames);
    const auto preparedSounds = filesBelow(sounds);
    ASSERT_FALSE(preparedFrames.empty());
    ASSERT_FALSE(preparedSounds.empty());

    struct Case {
        const char* what;
        std::function<void()> damage;
        const char* preparation;  // what the summary says of the next start
    };
    const Case cases[] = {
        {"nothing missing", [] {}, "not needed"},
        // Found missing from the app's own archive's list of animations.
        {"one animation's frames gone",
         [&] {
             const auto animations = entriesOf(frames, true);
             ASSERT_FALSE(animations.empty());
             emptyFolder(animations.front());
         },
         "ran"},
        {"one sound gone", [&] { removeFirst(sounds, false); }, "ran"},
        // The new folder takes the place of a file.
        {"a file in the sounds folder's place",
         [&] {
             fs::remove_all(sounds);
             zbtest::writeFile(sounds, "not the sounds");
         },
         "ran"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.damage();
        const std::string summary = run();
        EXPECT_TRUE(startupMentions(summary, std::string("first-run preparation: ") + c.preparation + "\n"))
            << summary;
        EXPECT_TRUE(startupMentions(summary, "launch: done\n")) << summary;
        EXPECT_EQ(filesBelow(frames), preparedFrames) << "the frames are whole again";
        EXPECT_EQ(filesBelow(sounds), preparedSounds) << "the sounds are whole again";
    }
    const std::string after = run();
    EXPECT_TRUE(startupMentions(after, "first-run preparation: not needed\n")) << after;
}

// A signal that comes before the program could take it (its mask blocks
// it from the start, as if it had come while the libraries were loading)
// ends the run as a later one does: through the terminate path, with the
// summary saying so, at once rather than after the run's seconds.
TEST_F(MainCommandTest, ASignalAtTheVeryStartEndsTheRunWithItsSummary) {
    const FreshHomes fresh;  // the first-run preparation is what the signal cuts short
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        const std::string name = std::to_string(signal);
        const fs::path outDir = dir_.path() / ("out" + name);
        const fs::path said = dir_.path() / ("said" + name + ".txt");
        sigset_t blocked;
        sigset_t before;
        sigemptyset(&blocked);
        sigaddset(&blocked, signal);
        ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &before), 0);
        const pid_t run = start({"--headless", "--fast", "--seconds", "60", "--home",
                                 (dir_.path() / ("home" + name)).string(), "--config", ZIBBO_CONFIG, "--out",
                                 outDir.string()},
                                said);
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
        ASSERT_GT(run, 0);
        ASSERT_EQ(::kill(run, signal), 0);
        const int status = finish(run);
        const std::string summary = zbtest::readFile(outDir / "summary.txt");
        EXPECT_TRUE(startupMentions(summary, " (fast) (ended by a signal)\n")) << summary << zbtest::readFile(said);
        EXPECT_FALSE(startupMentions(summary, "app time: 60 s")) << summary;
        // The first-run preparation had only begun, so the launch was most
        // likely not reached; the status is the one the summary gives.
        if (startupMentions(summary, "launch: not reached\n")) {
            EXPECT_EQ(status, 1);
            EXPECT_TRUE(startupMentions(summary, "; the run was ended by a signal at ")) << summary;
        } else {
            EXPECT_EQ(status, 0);
            EXPECT_TRUE(startupMentions(summary, "exit status: 0\n")) << summary;
        }
    }
}

// One headless run of `seconds` app seconds on `home` (which starts
// prepared, as the runs of start() do) with `touches`, its files in `out`,
// that ends with `exitStatus`; answers its summary.
std::string runOn(const fs::path& home, const fs::path& out, const std::string& touches, int seconds,
                  const std::string& config = ZIBBO_CONFIG, int exitStatus = 0,
                  const std::vector<std::string>& wrapper = {}) {
    fs::create_directories(out);
    zbtest::writeFile(out / "touches.txt", touches);
    // The microphone hears silence: Zibbo only listens.
    const fs::path silence = out / "silence.wav";
    const std::vector<std::int16_t> quiet(static_cast<size_t>(11025 * (seconds + 1)), 0);
    EXPECT_TRUE(audio::writeWav16(silence, quiet.data(), quiet.size(), 11025, 1).hasValue());
    const fs::path said = out / "app.txt";
    maincommand::startPrepared(home);
    // Through `wrapper`, a command that runs the rest of its words, when one is given.
    std::vector<std::string> command = wrapper;
    for (const std::string& word : {std::string(maincommand::zibboBin()), std::string("--headless"),
                                    std::string("--fast"), std::string("--seconds"), std::to_string(seconds),
                                    std::string("--home"), home.string(), std::string("--config"), config,
                                    std::string("--mic"), silence.string(), std::string("--out"), out.string(),
                                    std::string("--touches"), (out / "touches.txt").string()})
        command.push_back(word);
    const int status = finish(maincommand::spawnCommand(
        command, said,
        {std::string(security::Keychain::kFolderVariable) + "=" + (out.parent_path() / "keychain").string()}));
    EXPECT_EQ(status, exitStatus) << zbtest::readFile(said);
    return zbtest::readFile(out / "summary.txt");
}

bool journalShows(const std::string& summary, const std::string& screen) {
    for (const auto& e : journalOf(summary))
        if (e.shown && e.what == screen) return true;
    return false;
}

// Preferences blocked from their place: what is in the way is kept aside and
// the answers to the first-start questions are stored, so the next start
// asks nothing; where even that cannot help, the summary says so.
TEST_F(MainCommandTest, PreferencesThatCannotBeStoredAreStoredAgainOrNamedInTheSummary) {
    struct Case {
        const char* what;
        const char* blocking;  // inside the home
        std::function<void(const fs::path& blocking)> spoil;
        bool stored;
    };
    const Case cases[] = {
        {"a folder at the preferences file's name", "Library/Preferences/com.vandrel.zibbo.plist",
         [](const fs::path& p) { zbtest::writeFile(p / "inside.txt", "kept with its folder"); }, true},
        {"a file in the preferences folder's place", "Library/Preferences",
         [](const fs::path& p) { zbtest::writeFile(p, "not a folder"); }, true},
        // A folder that takes no new file, not even from root.
        {"a preferences folder that takes no file", "Library/Preferences",
         [](const fs::path& p) { fs::create_directory_symlink("/proc", p); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path base = dir_.path() / c.what;
        const fs::path home = base / "home";
        const fs::path blocking = home / c.blocking;
        fs::create_directories(blocking.parent_path());
        c.spoil(blocking);
        // Preferences that cannot be stored end the run with 1.
        const int status = c.stored ? 0 : 1;
        const std::string first = runOn(home, base / "first", kStartupAnswers, 4, ZIBBO_CONFIG, status);
        ASSERT_TRUE(startupMentions(first, "launch: done\n")) << first;
        const std::string second = runOn(home, base / "second", "", 4, ZIBBO_CONFIG, status);
        if (!c.stored) {
            for (const std::string& summary : {first, second})
                EXPECT_TRUE(startupMentions(summary, "warning: preferences cannot be stored, the next start begins "
                                                     "with the defaults again: "))
                    << summary;
            continue;
        }
        EXPECT_TRUE(startupMentions(second, "on show at the end: the character screen\n"))
            << "the first-start questions were not asked again\n" << second;
        EXPECT_FALSE(startupMentions(first + second, "warning: preferences")) << first << second;
        EXPECT_TRUE(fs::is_regular_file(home / "Library" / "Preferences" / "com.vandrel.zibbo.plist"));
        const std::vector<fs::path> kept = keptAsideBeside(blocking);
        ASSERT_EQ(kept.size(), 1u) << "what was in the way is kept aside";
        if (fs::is_directory(kept[0])) {
            EXPECT_EQ(zbtest::readFile(kept[0] / "inside.txt"), "kept with its folder");
        } else {
            EXPECT_EQ(zbtest::readFile(kept[0]), "not a folder");
        }
    }
}

// A run killed at the rename of one of its whole-file writes (a preloaded
// library kills it there) leaves that write's temporary beside the file:
// in the home's preferences (a write of the preferences) or in --out (the
// speaker file, at the run's end). The next run on the home and --out
// removes it: its start the one in the home's folder, its first write
// into --out the one there.
TEST_F(MainCommandTest, AWriteKilledAtItsRenameLeavesNoTemporaryAfterTheNextRun) {
    struct Case {
        const char* what;
        std::function<fs::path(const fs::path& home, const fs::path& out)> file;
    };
    const Case cases[] = {
        {"a preferences write",
         [](const fs::path& home, const fs::path&) {
             return home / "Library" / "Preferences" / "com.vandrel.zibbo.plist";
         }},
        {"the speaker file", [](const fs::path&, const fs::path& out) { return out / "answer.wav"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path home = dir_.path() / c.what / "home";
        const fs::path out = dir_.path() / c.what / "out";
        const fs::path file = c.file(home, out);
        // Beside the file, what its writes are named while they are written.
        const auto temporaries = [&] {
            std::vector<std::string> found;
            std::error_code ec;
            for (fs::directory_iterator it(file.parent_path(), ec), end; !ec && it != end; it.increment(ec))
                if (it->path().filename().string().rfind("." + file.filename().string() + ".", 0) == 0)
                    found.push_back(it->path().filename().string());
            return found;
        };
        // A prepared home, whose run has a speaker file to write.
        (void)runOn(home, dir_.path() / c.what / "prepare", kStartupAnswers, 4);
        (void)runOn(home, out, "", 4, ZIBBO_CONFIG, -1,
                    {"env", std::string("LD_PRELOAD=") + ZBTEST_KILL_AT_RENAME,
                     "ZBTEST_KILL_AT_RENAME_TO=" + file.string()});
        ASSERT_EQ(temporaries().size(), 1u) << "the killed write's temporary";
        const std::string summary = runOn(home, out, "", 4);
        EXPECT_TRUE(startupMentions(summary, "exit status: 0")) << summary;
        EXPECT_EQ(temporaries(), std::vector<std::string>{});
        EXPECT_TRUE(fs::is_regular_file(file));
    }
}

// One of the home's own folders, or a folder above one, is a file or a link
// to nothing: a start keeps it aside under "<name>.damaged-<time>", makes
// the folder and stores the answers to the first-start questions there, so
// that the next start asks nothing.
TEST_F(MainCommandTest, AHomeFolderThatIsAFileOrADanglingLinkIsKeptAsideAndMadeAgain) {
    const char* folders[] = {"Library", "Library/Caches", "Library/Preferences", "Documents", "tmp"};
    enum class Blocking { File, DanglingLink };
    for (const char* folder : folders) {
        for (Blocking blocking : {Blocking::File, Blocking::DanglingLink}) {
            const std::string what =
                std::string(folder) + (blocking == Blocking::File ? " a file" : " a link to nothing");
            SCOPED_TRACE(what);
            const fs::path base = dir_.path() / what;
            const fs::path home = base / "home";
            const fs::path place = home / folder;
            fs::create_directories(place.parent_path());
            if (blocking == Blocking::File) zbtest::writeFile(place, "the user's file");
            else fs::create_directory_symlink(base / "gone", place);
            const std::string first = runOn(home, base / "first", kStartupAnswers, 4);
            EXPECT_TRUE(startupMentions(first, "launch: done\n")) << first;
            EXPECT_FALSE(startupMentions(first, "warning: the home")) << first;
            EXPECT_FALSE(startupMentions(first, "warning: preferences")) << first;
            EXPECT_TRUE(fs::is_directory(place));
            EXPECT_TRUE(fs::is_regular_file(home / "Library" / "Preferences" / "com.vandrel.zibbo.plist"));
            const std::vector<fs::path> kept = keptAsideBeside(place);
            ASSERT_EQ(kept.size(), 1u) << "what was in the way is kept aside";
            if (blocking == Blocking::File) EXPECT_EQ(zbtest::readFile(kept[0]), "the user's file");
            else EXPECT_EQ(fs::read_symlink(kept[0]), base / "gone");
            const std::string second = runOn(home, base / "second", "", 4);
            EXPECT_TRUE(startupMentions(second, "on show at the end: the character screen\n"))
                << "the first-start questions were not asked again\n" << second;
            EXPECT_FALSE(startupMentions(second, "warning: preferences")) << second;
        }
    }
}

// A prepared home on a read-only file system: the start cannot store the
// answers to the first-start questions, says so on its error output and in
// its summary with the system's reason, and ends with 1.
TEST_F(MainCommandTest, AReadOnlyHomeThatCannotStoreThePreferencesEndsWithOne) {
    const fs::path home = dir_.path() / "home";
    const std::vector<std::string> probe{"unshare", "--mount", "true"};
    if (finish(maincommand::spawnCommand(probe, dir_.path() / "probe.txt")) != 0) {
        ADD_FAILURE() << "this machine cannot run unshare: " << zbtest::readFile(dir_.path() / "probe.txt");
        return;
    }
    const std::string prepared = runOn(home, dir_.path() / "prepare", "", 2);
    ASSERT_TRUE(startupMentions(prepared, "launch: done\n")) << prepared;
    // The home ($0) mounted read-only over itself, for this start alone.
    const std::vector<std::string> readOnly{
        "unshare", "--mount", "--propagation", "private", "sh", "-c",
        "mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" && exec \"$@\"", home.string()};
    const fs::path out = dir_.path() / "read-only";
    const std::string summary = runOn(home, out, kStartupAnswers, 4, ZIBBO_CONFIG, 1, readOnly);
    EXPECT_TRUE(startupMentions(summary, "launch: done\n")) << summary;
    EXPECT_TRUE(startupMentions(summary, "warning: preferences cannot be stored, the next start begins with the "
                                         "defaults again: "))
        << summary;
    const auto status = maincommand::failedStatusLine(summary);
    ASSERT_TRUE(status) << summary;
    const std::string& why = *status;
    EXPECT_TRUE(startupMentions(why, "the preferences could not be stored: ")) << why;
    EXPECT_TRUE(startupMentions(why, ": Read-only file system")) << why;
    const std::string said = zbtest::readFile(out / "app.txt");
    EXPECT_TRUE(startupMentions(said, "zibbo: the preferences could not be stored: ")) << said;
}

// The maker's news item, a full-screen page, and nothing else.
json newsOnlyGrid(const std::string& base) {
    return {{"newsReportingUrl", base + "/report"},
            {"news", maincommand::newsItem(base)}};
}

// The news page shows once, at the second start, and never again, whether
// or not the caches folder can be used.
TEST_F(MainCommandTest, TheNewsShowsOnceAlsoWhenTheCachesCannotBeUsed) {
    MakerServer maker(newsOnlyGrid);
    const fs::path config = dir_.path() / "config.json";
    maker.writeConfig(config);
    struct Case {
        const char* what;
        std::function<void(const fs::path& home)> spoil;
    };
    const Case cases[] = {
        {"caches usable", [](const fs::path&) {}},
        {"a file in the caches folder's place",
         [](const fs::path& home) { zbtest::writeFile(home / "Library" / "Caches", "not a folder"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path base = dir_.path() / c.what;
        const fs::path home = base / "home";
        fs::create_directories(home);
        c.spoil(home);
        const std::string first = runOn(home, base / "first", kStartupAnswers, 10, config.string());
        ASSERT_TRUE(startupMentions(first, "launch: done\n")) << first;
        EXPECT_FALSE(journalShows(first, "KxHTMLNewsViewController")) << "a first start shows no news\n" << first;
        const std::string second = runOn(home, base / "second", "5.0 tap close\n", 8, config.string());
        EXPECT_TRUE(journalShows(second, "KxHTMLNewsViewController")) << second;
        EXPECT_TRUE(startupMentions(second, "on show at the end: the character screen\n")) << second;
        const std::string third = runOn(home, base / "third", "", 8, config.string());
        EXPECT_FALSE(journalShows(third, "KxHTMLNewsViewController")) << "the news was shown before\n" << third;
        EXPECT_TRUE(startupMentions(third, "on show at the end: the character screen\n")) << third;
    }
}

// A home that is a file of the user's, or under one: the file stays as it
// is, nothing is kept aside in its place, and the summary says that the
// preferences cannot be stored (the launch is not reached: the home takes
// no file at all). The run ends at once, its status decided.
TEST_F(MainCommandTest, AHomeUnderOrAtAFileLeavesTheFileAsItIsAndEndsAtOnce) {
    const fs::path notes = dir_.path() / "notes.txt";
    for (const fs::path& home : {notes / "home", notes}) {
        SCOPED_TRACE(home);
        zbtest::writeFile(notes, "the user's own notes");
        const std::string summary = runOn(home, dir_.path() / "run", kStartupAnswers, 30, ZIBBO_CONFIG, 1);
        EXPECT_TRUE(startupMentions(summary, "launch: not reached\n")) << summary;
        EXPECT_TRUE(startupMentions(summary, "warning: preferences cannot be stored, the next start begins with the "
                                             "defaults again: "))
            << summary;
        EXPECT_TRUE(startupMentions(summary, "app time: 0 s (fast)\n")) << summary;
        EXPECT_TRUE(fs::is_regular_file(notes));
        EXPECT_EQ(zbtest::readFile(notes), "the user's own notes");
        for (const auto& e : fs::directory_iterator(dir_.path()))
            EXPECT_NE(e.path().filename().string().rfind("notes.txt.", 0), 0u) << e.path();
    }
}

// A home that is a link to nothing is the user's to mend: the start names
// the link as what stands in the way, on its error output and in its
// summary, and ends with 1.
TEST_F(MainCommandTest, AHomeThatIsALinkToNothingIsNamed) {
    const fs::path home = dir_.path() / "home";
    fs::create_directory_symlink(dir_.path() / "gone", home);
    const fs::path out = dir_.path() / "run";
    const std::string summary = runOn(home, out, kStartupAnswers, 4, ZIBBO_CONFIG, 1);
    const std::string why = home.string() + " is a link to " + (dir_.path() / "gone").string() + ", which does not exist";
    EXPECT_TRUE(startupMentions(summary, "warning: the home's folders: cannot create ")) << summary;
    EXPECT_TRUE(startupMentions(summary, why)) << summary;
    EXPECT_FALSE(startupMentions(summary, "File exists")) << summary;
    EXPECT_TRUE(startupMentions(summary, "exit status: 1 (")) << summary;
    const std::string said = zbtest::readFile(out / "app.txt");
    EXPECT_TRUE(startupMentions(said, "zibbo: home: cannot create ")) << said;
    EXPECT_TRUE(fs::is_symlink(home)) << "the link stays as it is";
}

// A start that stores no preference leaves the file as another start on
// the same home stored it meanwhile. This start's first-run preparation
// fails (its home's temporary folder is a link to /proc, which takes no
// folder, not even from root), so it never launches; the
// other start stores its answer once this one shows its first screen, and
// this one is ended by a signal.
TEST_F(MainCommandTest, AStartThatStoresNothingKeepsWhatAnotherStartStoredMeanwhile) {
    const FreshHomes fresh;  // the preparation's failure is what keeps this start from launching
    const fs::path home = dir_.path() / "home";
    fs::create_directories(home);
    fs::create_directory_symlink("/proc", home / "tmp");
    const fs::path shots = dir_.path() / "shots";
    fs::create_directories(shots);
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, shots.c_str(), IN_CLOSE_WRITE), 0);
    const fs::path out = dir_.path() / "out";
    const fs::path said = dir_.path() / "app.txt";
    const pid_t run = start({"--headless", "--seconds", "600", "--home", home.string(), "--config", ZIBBO_CONFIG,
                             "--out", out.string(), "--snapshots", shots.string()},
                            said,
                            {std::string(security::Keychain::kFolderVariable) + "=" +
                             (dir_.path() / "keychain").string()});
    ASSERT_GT(run, 0);
    // The first snapshot: the start has read its preferences and shows its
    // first screen.
    pollfd drawn{watch, POLLIN, 0};
    const bool shown = ::poll(&drawn, 1, 120000) == 1;
    ::close(watch);
    const fs::path file = home / "Library" / "Preferences" / "com.vandrel.zibbo.plist";
    if (shown) {
        EXPECT_TRUE(foundation::UserDefaults(file).setBool(true, "kx_did_ask_for_child_mode"));
    }
    ASSERT_EQ(::kill(run, SIGTERM), 0);
    EXPECT_EQ(finish(run), 1) << zbtest::readFile(said);
    ASSERT_TRUE(shown) << "the start never showed a screen\n" << zbtest::readFile(said);
    const std::string summary = zbtest::readFile(out / "summary.txt");
    EXPECT_TRUE(startupMentions(summary, "first-run preparation: failed: ")) << summary;
    EXPECT_FALSE(startupMentions(summary, "warning: preferences")) << summary;
    EXPECT_TRUE(foundation::UserDefaults(file).boolForKey("kx_did_ask_for_child_mode"))
        << "the other start's answer is kept";
}

}  // namespace

#endif
