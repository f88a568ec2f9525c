// What a `zibbo` start meets in the first-run preparation's folders: a
// prepared frame or sound gone since the last start, something other than a
// folder where the preparation puts one, a home where the preparation
// cannot work, which the summary names with the system's own reason, and
// other starts on the same fresh home at the same time, or one preparing it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "MainCommandSupport.h"
#include "support/TestSupport.h"

#ifdef ZIBBO_BIN

namespace fs = std::filesystem;

namespace {

using maincommand::finish;
using maincommand::keptAsideBeside;
using maincommand::MainCommandTest;
using maincommand::spawnCommand;
using maincommand::zibboBin;

bool preparationMentions(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every file below `folder`, by its path inside it, with its size.
std::map<std::string, std::uintmax_t> preparedSizesBelow(const fs::path& folder) {
    std::map<std::string, std::uintmax_t> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file()) files[fs::relative(it->path(), folder).string()] = it->file_size();
    return files;
}

// Every file below `folder` but the preparation's record, by its path
// inside it, with its content.
std::map<std::string, std::string> preparedContentBelow(const fs::path& folder) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file() && it->path().filename() != ".prepared")
            files[fs::relative(it->path(), folder).string()] = zbtest::readFile(it->path());
    return files;
}

// The first file below `folder` whose name ends in `suffix`.
fs::path firstPreparedFileEndingIn(const fs::path& folder, const std::string& suffix) {
    std::vector<fs::path> found;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file() && e.path().filename().string().ends_with(suffix)) found.push_back(e.path());
    std::sort(found.begin(), found.end());
    return found.empty() ? fs::path() : found.front();
}

// The file at `path` full of garbage of its own size, written later than it was.
void fillWithGarbage(const fs::path& path) {
    std::string garbage = zbtest::readFile(path);
    ASSERT_FALSE(garbage.empty()) << path;
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(garbage[i] ^ (0x33 + i % 5));
    const auto written = fs::last_write_time(path);
    zbtest::writeFile(path, garbage);
    fs::last_write_time(path, written + std::chrono::seconds(1));
}

// One headless start of two app seconds on `home` through `wrapper` (a
// command that runs the rest of its words, or none); its summary, with what
// it said when the summary is missing.
std::string startPreparingOn(const fs::path& home, const fs::path& out, const std::vector<std::string>& wrapper = {},
                    int* status = nullptr) {
    std::vector<std::string> all = wrapper;
    for (const std::string& word : {std::string(zibboBin()), std::string("--headless"), std::string("--fast"),
                                    std::string("--seconds"), std::string("2"), std::string("--home"), home.string(),
                                    std::string("--config"), std::string(ZIBBO_CONFIG), std::string("--out"),
                                    out.string()})
        all.push_back(word);
    fs::create_directories(out);
    const fs::path said = out / "said.txt";
    const int ended = finish(spawnCommand(all, said));
    if (status) *status = ended;
    std::error_code ec;
    if (!fs::exists(out / "summary.txt", ec)) return "no summary; the run said:\n" + zbtest::readFile(said);
    return zbtest::readFile(out / "summary.txt");
}

// A home prepared by a first start meets, before its next start, a frame or
// a sound gone or cut short, or a file where the preparation puts a folder.
// The next start prepares what is missing again, whole, keeps what was in
// the way aside under "<name>.damaged-<time>", and Zibbo appears; the start
// after it finds nothing to do.
TEST_F(MainCommandTest, APreparedHomeMissingAFileOrBlockedByOneIsPreparedAgain) {
    const fs::path home = dir_.path() / "home";
    const fs::path documents = home / "Documents";
    const fs::path frames = documents / "Animations" / "AnimationsZibbo";
    const fs::path sounds = documents / "Sounds";
    const fs::path tmp = home / "tmp";
    int runs = 0;
    auto run = [&] { return startPreparingOn(home, dir_.path() / ("out" + std::to_string(++runs))); };
    const std::string first = run();
    ASSERT_TRUE(preparationMentions(first, "first-run preparation: ran\n")) << first;
    const auto preparedFrames = preparedSizesBelow(frames);
    const auto preparedSounds = preparedSizesBelow(sounds);
    const auto preparedFrameContent = preparedContentBelow(frames);
    const auto preparedSoundContent = preparedContentBelow(sounds);
    ASSERT_GT(preparedFrames.size(), 100u);
    ASSERT_FALSE(preparedSounds.empty());

    struct Case {
        const char* what;
        std::function<void()> damage;
        fs::path blocking;  // what is kept aside, when something is
    };
    const Case cases[] = {
        {"one frame gone", [&] { fs::remove(firstPreparedFileEndingIn(frames, ".jpg")); }, {}},
        {"one frame cut short", [&] { fs::resize_file(firstPreparedFileEndingIn(frames, ".jpg"), 100); }, {}},
        {"one sound emptied", [&] { fs::resize_file(firstPreparedFileEndingIn(sounds, ".wav"), 0); }, {}},
        // Of the size prepared, its time touched: the start reads it and
        // finds it is not what was prepared.
        {"one frame full of garbage", [&] { fillWithGarbage(firstPreparedFileEndingIn(frames, ".jpg")); }, {}},
        {"one sound full of garbage", [&] { fillWithGarbage(sounds / "purr.wav"); }, {}},
        {"a file in the animations folder's place",
         [&] {
             fs::remove_all(documents / "Animations");
             zbtest::writeFile(documents / "Animations", "in the way");
         },
         documents / "Animations"},
        {"a file in the sounds folder's place",
         [&] {
             fs::remove_all(sounds);
             zbtest::writeFile(sounds, "in the way");
         },
         sounds},
        {"a file in the extraction's working folder's place, a frame gone",
         [&] {
             fs::remove(firstPreparedFileEndingIn(frames, ".jpg"));
             zbtest::writeFile(tmp / "Extract7z", "in the way");
         },
         tmp / "Extract7z"},
        {"a file in the sound conversion's working folder's place, a sound gone",
         [&] {
             fs::remove(firstPreparedFileEndingIn(sounds, ".wav"));
             zbtest::writeFile(tmp / "tmpSoundConvert", "in the way");
         },
         tmp / "tmpSoundConvert"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.damage();
        const std::string summary = run();
        EXPECT_TRUE(preparationMentions(summary, "first-run preparation: ran\n")) << summary;
        EXPECT_TRUE(preparationMentions(summary, "launch: done\n")) << summary;
        EXPECT_TRUE(preparationMentions(summary, "on show at the end: ")) << summary;
        EXPECT_TRUE(preparedSizesBelow(frames) == preparedFrames) << "the frames are whole again";
        EXPECT_TRUE(preparedSizesBelow(sounds) == preparedSounds) << "the sounds are whole again";
        EXPECT_TRUE(preparedContentBelow(frames) == preparedFrameContent) << "the frames are as prepared";
        EXPECT_TRUE(preparedContentBelow(sounds) == preparedSoundContent) << "the sounds are as prepared";
        if (!c.blocking.empty()) {
            const auto kept = keptAsideBeside(c.blocking);
            ASSERT_EQ(kept.size(), 1u) << "what was in the way is kept aside";
            EXPECT_EQ(zbtest::readFile(kept[0]), "in the way");
            fs::remove(kept[0]);
        }
        const std::string next = run();
        EXPECT_TRUE(preparationMentions(next, "first-run preparation: not needed\n")) << next;
    }
}

// A home where the preparation cannot work: the summary says why in the
// system's own words. A start as root passes over permissions, so a start
// that must meet them runs without the capabilities that do so; a
// read-only or full home is a file system mounted for the start alone.
TEST_F(MainCommandTest, APreparationThatCannotWorkSaysTheSystemsReason) {
    const bool root = ::geteuid() == 0;
    const std::vector<std::string> withoutOverride =
        root ? std::vector<std::string>{"setpriv", "--bounding-set=-dac_override,-dac_read_search"}
             : std::vector<std::string>{};
    // Mounts `options` at the start's home ($0), then runs the start.
    auto mounted = [](const std::string& options, const std::string& where) {
        return std::vector<std::string>{
            "unshare", "--mount", "--propagation", "private", "sh", "-c",
            "mount -t tmpfs -o " + options + " zibbo-test \"$0/" + where + "\" && exec \"$@\""};
    };
    const std::vector<std::string> mountProbe{"unshare", "--mount", "true"};
    std::vector<std::string> overrideProbe = withoutOverride;
    overrideProbe.push_back("true");
    struct Case {
        const char* what;
        std::function<void(const fs::path& home)> spoil;
        std::vector<std::string> wrapper;  // the home is appended when it mounts
        bool mountsAtHome;
        const char* reason;
    };
    const Case cases[] = {
        {"an unreadable documents folder",
         [](const fs::path& home) {
             fs::create_directories(home / "Documents");
             ::chmod((home / "Documents").c_str(), 0);
         },
         withoutOverride, false, ": Permission denied"},
        {"a documents folder that takes no new entry",
         [](const fs::path& home) {
             fs::create_directories(home / "Documents");
             ::chmod((home / "Documents").c_str(), 0555);
         },
         withoutOverride, false, ": Permission denied"},
        {"a read-only empty home", [](const fs::path& home) { fs::create_directories(home); }, mounted("ro", ""), true,
         ": Read-only file system"},
        {"a full temporary folder", [](const fs::path& home) { fs::create_directories(home / "tmp"); },
         mounted("size=64k", "tmp"), true, ": No space left on device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path base = dir_.path() / c.what;
        const fs::path home = base / "home";
        std::vector<std::string> wrapper = c.wrapper;
        if (c.mountsAtHome) wrapper.push_back(home.string());
        fs::create_directories(base);
        const std::vector<std::string>& probe = c.mountsAtHome ? mountProbe : overrideProbe;
        if (probe.size() > 1 && finish(spawnCommand(probe, base / "probe.txt")) != 0) {
            ADD_FAILURE() << "this machine cannot run " << probe.front() << ": " << zbtest::readFile(base / "probe.txt");
            continue;
        }
        c.spoil(home);
        int status = -1;
        const std::string summary = startPreparingOn(home, base / "out", wrapper, &status);
        std::error_code ignored;
        fs::permissions(home / "Documents", fs::perms::owner_all, ignored);
        EXPECT_EQ(status, 1) << summary;
        EXPECT_TRUE(preparationMentions(summary, "launch: not reached\n")) << summary;
        const auto line = summary.find("first-run preparation: failed: ");
        ASSERT_NE(line, std::string::npos) << summary;
        const std::string failure = summary.substr(line, summary.find('\n', line) - line);
        EXPECT_TRUE(preparationMentions(failure, c.reason)) << failure;
        EXPECT_FALSE(preparationMentions(failure, "not a temporary folder of its own")) << failure;
    }
}

// The names a preparation's record holds, one a line after its header.
std::vector<std::string> recordedNames(const fs::path& record) {
    std::vector<std::string> names;
    const std::string text = zbtest::readFile(record);
    size_t at = text.find('\n');
    while (at != std::string::npos && at + 1 < text.size()) {
        const size_t end = text.find('\n', at + 1);
        const std::string line = text.substr(at + 1, end - at - 1);
        if (!line.starts_with("end ")) names.push_back(line.substr(line.find(' ', line.find(' ', line.find(' ') + 1) + 1) + 1));
        at = end;
    }
    return names;
}

// Three first starts at once on one fresh home (a script, a double click):
// one prepares under the home's lock, the others wait for it and use what
// it prepared. All three launch and end with 0, nothing temporary is
// recorded as prepared, and the next start finds nothing to do. The runs
// go as fast as they can: app time stands still while a start prepares or
// waits for another's preparation, whose wait counts real seconds.
TEST_F(MainCommandTest, ThreeFirstStartsAtOnceOnOneFreshHomeAllLaunch) {
    const fs::path home = dir_.path() / "home";
    std::vector<pid_t> started;
    for (int i = 0; i < 3; ++i) {
        const fs::path out = dir_.path() / ("out" + std::to_string(i));
        fs::create_directories(out);
        started.push_back(spawnCommand({zibboBin(), "--headless", "--fast", "--seconds", "2", "--home", home.string(),
                                        "--config", ZIBBO_CONFIG, "--out", out.string()},
                                       out / "said.txt"));
    }
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("start " + std::to_string(i));
        const fs::path out = dir_.path() / ("out" + std::to_string(i));
        EXPECT_EQ(finish(started[i]), 0) << zbtest::readFile(out / "said.txt");
        std::error_code ec;
        const std::string summary =
            fs::exists(out / "summary.txt", ec) ? zbtest::readFile(out / "summary.txt") : std::string("no summary");
        EXPECT_TRUE(preparationMentions(summary, "launch: done\n")) << summary;
    }
    for (const fs::path& folder : {home / "Documents" / "Animations" / "AnimationsZibbo", home / "Documents" / "Sounds"}) {
        SCOPED_TRACE(folder.string());
        const auto names = recordedNames(folder / ".prepared");
        EXPECT_FALSE(names.empty());
        for (const auto& name : names)
            EXPECT_TRUE(name.find("/.") == std::string::npos && !name.starts_with(".")) << name << " is a temporary";
    }
    const std::string next = startPreparingOn(home, dir_.path() / "next");
    EXPECT_TRUE(preparationMentions(next, "first-run preparation: not needed\n")) << next;
}

// A start while another holds the home's first-run lock waits for it and,
// once it is let go, finds the home prepared and launches. Its summary says
// that the preparation was the other start's only when the other prepared
// the home meanwhile; one that held the lock while the home was prepared
// already (a start looking whether anything is to do) prepared nothing.
TEST_F(MainCommandTest, AStartThatWaitedForAnothersPreparationSaysItWasTheOthersOnlyWhenItWas) {
    struct Case {
        const char* what;
        bool preparedBefore;  // the home is prepared before the wait, else during it
        std::string says;
    };
    const Case cases[] = {
        {"the other prepares the home", false,
         "first-run preparation: done by another start on this home, which this one waited for\n"},
        {"the home was prepared already", true,
         "first-run preparation: not needed, found prepared after waiting for another start on this home\n"},
    };
    // What the other start prepares, made before the runs.
    ASSERT_FALSE(maincommand::preparedDocuments().empty());
    const maincommand::FreshHomes fresh;  // what the home holds is the case's
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir = dir_.path() / std::to_string(++n);
        const fs::path home = dir / "home";
        const fs::path caches = home / "Library" / "Caches";
        fs::create_directories(caches);
        if (c.preparedBefore) maincommand::preparedHome(home);
        // The other start's lock.
        const int other = ::open((caches / ".first-run.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(other, 0) << std::strerror(errno);
        ASSERT_EQ(::flock(other, LOCK_EX), 0) << std::strerror(errno);
        const fs::path out = dir / "out";
        const fs::path said = dir / "said.txt";
        const pid_t run = maincommand::start({"--headless", "--fast", "--seconds", "2", "--home", home.string(),
                                              "--config", ZIBBO_CONFIG, "--out", out.string()},
                                             said);
        const bool waited = maincommand::waitWhileRunning(run, [&] {
            return preparationMentions(zbtest::readFile(said), "waiting for the first-run preparation in ");
        });
        // What the other start prepares while this one waits.
        if (!c.preparedBefore) maincommand::copyPrepared(home / "Documents");
        ::close(other);
        EXPECT_EQ(finish(run), 0) << zbtest::readFile(said);
        ASSERT_TRUE(waited) << zbtest::readFile(said);
        const std::string summary = zbtest::readFile(out / "summary.txt");
        EXPECT_TRUE(preparationMentions(summary, c.says)) << summary;
        EXPECT_TRUE(preparationMentions(summary, "launch: done\n")) << summary;
    }
}

}  // namespace

#endif
