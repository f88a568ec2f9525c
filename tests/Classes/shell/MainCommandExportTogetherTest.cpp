// Exports as the disk sees them: two `zibbo` runs on one home that record
// and export at the same time, each into a folder of its own, and the
// order in which an export's copies reach the disk and take their names.
#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "MainCommandSupport.h"
#include "platform/audio/WavFile.h"
#include "support/TestSupport.h"

#ifdef ZIBBO_BIN

namespace fs = std::filesystem;

namespace {

using maincommand::finish;
using maincommand::MainCommandTest;
using maincommand::start;

bool saysPart(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

using zbtest::namesIn;

// The lines of a summary that name an exported file.
std::vector<std::string> exportedLines(const std::string& summary) {
    std::vector<std::string> lines;
    std::istringstream in(summary);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("exported: ", 0) == 0) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// What libavformat reads in a video: its streams' codecs, the first
// stream's seconds, and whether every packet reads back.
struct VideoRead {
    std::vector<AVCodecID> codecs;
    double seconds = 0;
    bool readsThrough = false;
};

std::optional<VideoRead> readVideo(const fs::path& path) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return std::nullopt;
    std::optional<VideoRead> read;
    if (avformat_find_stream_info(format, nullptr) >= 0 && format->nb_streams > 0) {
        read.emplace();
        for (unsigned i = 0; i < format->nb_streams; ++i) read->codecs.push_back(format->streams[i]->codecpar->codec_id);
        const AVStream* first = format->streams[0];
        read->seconds = first->duration > 0 ? static_cast<double>(first->duration) * av_q2d(first->time_base) : 0.0;
        AVPacket* packet = av_packet_alloc();
        int status = 0;
        while ((status = av_read_frame(format, packet)) >= 0) av_packet_unref(packet);
        read->readsThrough = status == AVERROR_EOF;
        av_packet_free(&packet);
    }
    avformat_close_input(&format);
    return read;
}

// The arguments of a run on `home` that records app seconds 6 to 16 and
// exports them to `exportDir`, its summary in `outDir`.
std::vector<std::string> recordingRun(const fs::path& home, const fs::path& mic, const fs::path& outDir,
                                      const fs::path& exportDir) {
    return {"--headless", "--fast", "--seconds", "18", "--home", home.string(), "--config", ZIBBO_CONFIG,
            "--mic", mic.string(), "--out", outDir.string(), "--record", "6:16", "--export", exportDir.string()};
}

// Two runs started together on one prepared home, each exporting into its
// own folder: both end with 0, and each folder holds its own export whole
// (a playable MPEG-4 of the ten seconds recorded, one more and the end card
// after them, and its sound), and the summary lists those two files and
// nothing that was still being written. Several rounds, as the two runs'
// exports meet at different moments; in some both runs have one ZIBBO_SEED,
// so that their own random choices are the same: the names that keep their
// working files apart are not among them.
TEST_F(MainCommandTest, TwoRunsOnOneHomeExportTogetherEachWhole) {
    const fs::path home = dir_.path() / "home";
    const fs::path mic = maincommand::silenceOf(dir_.path(), 20);
    ASSERT_TRUE(maincommand::answeredFirstRun(home, mic, dir_.path()));
    for (int round = 1; round <= 5; ++round) {
        const std::vector<std::string> seed =
            round <= 2 ? std::vector<std::string>{} : std::vector<std::string>{"ZIBBO_SEED=5"};
        SCOPED_TRACE("round " + std::to_string(round) + (seed.empty() ? "" : ", ZIBBO_SEED=5 for both"));
        struct Run {
            std::string name;
            fs::path exportDir, outDir, said;
            pid_t pid = -1;
        };
        std::vector<Run> runs;
        for (const char* name : {"A", "B"}) {
            const fs::path runDir = dir_.path() / ("round-" + std::to_string(round)) / name;
            fs::create_directories(runDir);
            runs.push_back({name, runDir / "video", runDir / "out", runDir / "app.txt"});
        }
        for (auto& run : runs) run.pid = start(recordingRun(home, mic, run.outDir, run.exportDir), run.said, seed);
        for (auto& run : runs) {
            SCOPED_TRACE(run.name);
            const int status = finish(run.pid);
            const std::string summary = zbtest::readFile(run.outDir / "summary.txt");
            EXPECT_EQ(status, 0) << summary << zbtest::readFile(run.said);
            EXPECT_FALSE(saysPart(summary, "warning: recording")) << summary;
            EXPECT_EQ(exportedLines(summary),
                      (std::vector<std::string>{"exported: " + (run.exportDir / "AR_Audio.wav").string(),
                                                "exported: " + (run.exportDir / "AR_Video.mp4").string()}))
                << summary;
            EXPECT_EQ(namesIn(run.exportDir), (std::vector<std::string>{"AR_Audio.wav", "AR_Video.mp4"}));
            const auto video = readVideo(run.exportDir / "AR_Video.mp4");
            ASSERT_TRUE(video) << "a video libavformat opens";
            EXPECT_EQ(video->codecs, (std::vector<AVCodecID>{AV_CODEC_ID_H264, AV_CODEC_ID_AAC}));
            EXPECT_NEAR(video->seconds, 14.0, 0.1) << "11 s recorded, 3 s of end card";
            EXPECT_TRUE(video->readsThrough);
            const auto sound = audio::readWav(run.exportDir / "AR_Audio.wav");
            ASSERT_TRUE(sound.hasValue());
            EXPECT_EQ(sound->frames(), 11u * 44100u);
        }
    }
}

// Placing journals planted by hand in the export folder that name the
// user's own file: as a staged copy, or as a place with its own inode and
// size beside the export's sound, whose staged copy is missing. The run
// keeps each journal aside and says so on its error output and in its
// summary, the file stays as it was, and the export goes on (exit status
// 0). Then a record of the home's earlier form, planted for a folder of the
// user's that no export used, with such a journal: a plain start removes
// the record and leaves the folder as it was.
TEST_F(MainCommandTest, AJournalNamingTheUsersFileIsKeptAsideAndSaid) {
    struct Case {
        const char* name;
        bool asPlace;  // notes.txt as a place (else as the video's staged copy)
        const char* why;
    };
    const Case cases[] = {
        {"the user's file as a staged copy", false, "\"notes.txt\" is no staged name of \"AR_Video.mp4\""},
        {"the user's file as a place, with its own inode and size", true,
         "\"notes.txt\" is none of the names placed in the folder"},
    };
    // The journal over `folder`'s notes.txt.
    const auto plantJournal = [](const fs::path& folder, bool asPlace) {
        struct stat st {};
        EXPECT_EQ(::stat((folder / "notes.txt").c_str(), &st), 0);
        const std::vector<std::string> fields =
            asPlace ? std::vector<std::string>{"notes.txt", ".notes.txt.part-0123456789ab", "",
                                               std::to_string(st.st_ino), std::to_string(st.st_size), "AR_Audio.wav",
                                               ".AR_Audio.wav.part-0123456789ab", "", "4242", "42"}
                    : std::vector<std::string>{"AR_Video.mp4", "notes.txt", "", "0", "0"};
        std::string journal = std::string("placing 1") + '\0';
        for (const auto& field : fields) journal += field + '\0';
        zbtest::writeFile(folder / ".placing-journal", journal);
        return journal;
    };
    const fs::path mic = maincommand::silenceOf(dir_.path(), 20);
    fs::path home;
    for (int run = 1; const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path runDir = dir_.path() / ("run-" + std::to_string(run++));
        home = runDir / "home";
        const fs::path videoDir = runDir / "video";
        const fs::path said = runDir / "app.txt";
        zbtest::writeFile(videoDir / "notes.txt", "the user's notes");
        plantJournal(videoDir, c.asPlace);
        std::vector<std::string> command{"--touches", std::string(ZIBBO_RESOURCES) + "/first-start.txt"};
        const auto args = recordingRun(home, mic, runDir / "out", videoDir);
        command.insert(command.end(), args.begin(), args.end());
        const int status = finish(start(command, said));
        const std::string summary = zbtest::readFile(runDir / "out" / "summary.txt");
        EXPECT_EQ(status, 0) << summary << zbtest::readFile(said);
        const std::string line = "placing in " + videoDir.string() + ": the journal " +
                                 (videoDir / ".placing-journal").string() + " is not one a placing wrote (" + c.why +
                                 "); the journal is kept aside as .placing-journal.damaged-";
        EXPECT_TRUE(saysPart(summary, "warning: recording: " + line)) << summary;
        EXPECT_TRUE(saysPart(zbtest::readFile(said), "zibbo: recording: " + line)) << zbtest::readFile(said);
        EXPECT_EQ(zbtest::readFile(videoDir / "notes.txt"), "the user's notes");
        EXPECT_EQ(exportedLines(summary),
                  (std::vector<std::string>{"exported: " + (videoDir / "AR_Audio.wav").string(),
                                            "exported: " + (videoDir / "AR_Video.mp4").string()}));
    }

    // A record of the earlier form (the folder's path alone), planted.
    const fs::path users = dir_.path() / "users";
    zbtest::writeFile(users / "notes.txt", "the user's notes");
    const std::string journal = plantJournal(users, true);
    struct stat st {};
    ASSERT_EQ(::stat(users.c_str(), &st), 0);
    const fs::path records = home / "Library" / "Caches" / "ExportPlacings";
    zbtest::writeFile(records / ("placing-" + std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino)),
                      users.string());
    const fs::path said = dir_.path() / "start.txt";
    ASSERT_EQ(finish(start({"--headless", "--fast", "--seconds", "2", "--home", home.string(), "--config", ZIBBO_CONFIG,
                            "--mic", mic.string(), "--out", (dir_.path() / "out-start").string()},
                           said)),
              0)
        << zbtest::readFile(said);
    EXPECT_EQ(zbtest::readFile(users / "notes.txt"), "the user's notes");
    EXPECT_EQ(zbtest::readFile(users / ".placing-journal"), journal);
    EXPECT_EQ(namesIn(records), std::vector<std::string>{});
}

// The disk gets an export's copies before their names: each copy is
// flushed (fsync) before it is renamed into the export folder, and the
// folder after the last rename, so that a power cut leaves the files the
// folder held before or the new ones, never a renamed copy the disk never
// got. The system calls are watched with strace; where it is missing or
// may not trace, the test is skipped.
TEST_F(MainCommandTest, AnExportsCopiesReachTheDiskBeforeTheyTakeTheirNames) {
    const fs::path home = dir_.path() / "home";
    const fs::path videoDir = dir_.path() / "video";
    const fs::path trace = dir_.path() / "trace.txt";
    const fs::path said = dir_.path() / "app.txt";
    zbtest::writeFile(videoDir / "AR_Video.mp4", "an earlier video");
    std::vector<std::string> command{"strace", "-f", "-qq", "-y", "-o", trace.string(), "-e",
                                     "trace=fsync,fdatasync,rename,renameat,renameat2", maincommand::zibboBin(),
                                     "--touches", std::string(ZIBBO_RESOURCES) + "/first-start.txt"};
    const auto args = recordingRun(home, maincommand::silenceOf(dir_.path(), 20), dir_.path() / "out", videoDir);
    command.insert(command.end(), args.begin(), args.end());
    // LeakSanitizer checks at the end by stopping the process's threads with
    // ptrace, which a traced process cannot give it: a sanitizer build of
    // zibbo leaves that check to its other runs here.
    const char* asanOptions = std::getenv("ASAN_OPTIONS");
    const std::string noLeakCheck =
        std::string("ASAN_OPTIONS=") + (asanOptions ? std::string(asanOptions) + ":" : "") + "detect_leaks=0";
    const int status = finish(maincommand::spawnCommand(command, said, {noLeakCheck}));
    if (status != 0 && !fs::exists(dir_.path() / "out" / "summary.txt"))
        GTEST_SKIP() << "strace cannot run zibbo here: " << zbtest::readFile(said);
    ASSERT_EQ(status, 0) << zbtest::readFile(said);

    // In the order the calls were made: the paths flushed, and each rename
    // into the folder with whether its copy had been flushed before it.
    const std::regex flushed(R"re(f(?:data)?sync\(\d+<([^>]*)>)re");
    const std::regex renamed(R"re(rename(?:at2?)?\(.*"([^"]*)",.*"([^"]*)")re");
    std::vector<std::string> flushes;
    std::map<std::string, bool> copyFlushedBeforeItsName;
    bool folderFlushedAfterTheRenames = false;
    std::istringstream lines(zbtest::readFile(trace));
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, flushed)) {
            flushes.push_back(m[1]);
            if (fs::path(m[1].str()) == videoDir && !copyFlushedBeforeItsName.empty())
                folderFlushedAfterTheRenames = true;
        } else if (std::regex_search(line, m, renamed) && fs::path(m[2].str()).parent_path() == videoDir &&
                   fs::path(m[1].str()).parent_path() == videoDir && m[1].str().find(".part-") != std::string::npos) {
            copyFlushedBeforeItsName[fs::path(m[2].str()).filename().string()] =
                std::find(flushes.begin(), flushes.end(), m[1].str()) != flushes.end();
            folderFlushedAfterTheRenames = false;
        }
    }
    EXPECT_EQ(copyFlushedBeforeItsName, (std::map<std::string, bool>{{"AR_Audio.wav", true}, {"AR_Video.mp4", true}}))
        << zbtest::readFile(trace).substr(0, 20000);
    EXPECT_TRUE(folderFlushedAfterTheRenames);
    EXPECT_NE(zbtest::readFile(videoDir / "AR_Video.mp4"), "an earlier video");
}

// A run killed between the renames of its pair into its export folder (at
// the sound's rename, after the video's: a preloaded library kills it
// there), then one plain start on the home: the folder holds one whole pair
// again, the new video and its own sound.
TEST_F(MainCommandTest, AStartFinishesAnExportKilledBetweenItsRenames) {
    const fs::path home = dir_.path() / "home";
    const fs::path videoDir = dir_.path() / "video";
    const fs::path mic = maincommand::silenceOf(dir_.path(), 20);
    const fs::path killed = dir_.path() / "killed.txt";
    zbtest::writeFile(videoDir / "AR_Video.mp4", "an earlier video");
    zbtest::writeFile(videoDir / "AR_Audio.wav", "its sound");
    std::vector<std::string> args{"--touches", std::string(ZIBBO_RESOURCES) + "/first-start.txt"};
    const auto recording = recordingRun(home, mic, dir_.path() / "out", videoDir);
    args.insert(args.end(), recording.begin(), recording.end());
    EXPECT_EQ(finish(start(args, killed,
                           {std::string("LD_PRELOAD=") + ZBTEST_KILL_AT_RENAME,
                            "ZBTEST_KILL_AT_RENAME_TO=" + (videoDir / "AR_Audio.wav").string()})),
              -1)
        << "killed";
    ASSERT_NE(zbtest::readFile(videoDir / "AR_Video.mp4"), "an earlier video") << "the new video took its name";
    ASSERT_EQ(zbtest::readFile(videoDir / "AR_Audio.wav"), "its sound") << "beside the old sound";

    const fs::path said = dir_.path() / "app.txt";
    ASSERT_EQ(finish(start({"--headless", "--fast", "--seconds", "2", "--home", home.string(), "--config", ZIBBO_CONFIG,
                            "--mic", mic.string(), "--out", (dir_.path() / "out-start").string()},
                           said)),
              0)
        << zbtest::readFile(said);
    EXPECT_EQ(namesIn(videoDir), (std::vector<std::string>{"AR_Audio.wav", "AR_Video.mp4"}));
    const auto video = readVideo(videoDir / "AR_Video.mp4");
    ASSERT_TRUE(video) << "a video libavformat opens";
    EXPECT_NEAR(video->seconds, 14.0, 0.1) << "11 s recorded, 3 s of end card";
    const auto sound = audio::readWav(videoDir / "AR_Audio.wav");
    ASSERT_TRUE(sound.hasValue()) << "the new sound";
    EXPECT_EQ(sound->frames(), 11u * 44100u) << "the video's own sound";
}

}  // namespace

#endif
