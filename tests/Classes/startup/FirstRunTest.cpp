// First-run preparation: which jobs a start needs, the whole preparation on
// small generated resources, and its failures.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>

#include "Classes/character/SoundAnimation.h"
#include "Classes/startup/KxAnimationConvertToLowResOperation.h"
#include "Classes/startup/KxAnimationExtractOperation.h"
#include "Classes/startup/KxConvertOnStartViewController.h"
#include "Classes/startup/KxPreparedFiles.h"
#include "Classes/startup/KxSoundsConvertOperation.h"
#include "Classes/voice/AQPlayerFile.h"
#include "platform/foundation/FileLock.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/LockWaitContext.h"
#include "KxMarketing/Utils/KxFileLib.h"
#include "StartupFixture.h"
#include "platform/audio/WavFile.h"
#include "platform/ui/Image.h"

namespace {

using namespace startuptest;
using foundation::AppHome;
using foundation::RunLoop;

class Continuation : public KxConvertOnStartDelegate {
public:
    void KxConvertOnStartDone() override { ++calls; }
    int calls = 0;
};

class FirstRunTest : public testing::Test {
protected:
    void SetUp() override { ui::View::setAnimationsEnabled(false); }
    void TearDown() override {
        closeAlerts();
        window_.reset();
    }

    void useDevice(const char* name) {
        foundation::DeviceProfile::select(foundation::DeviceProfile::preset(name));
    }

    // The first-run screen as the window's root, its jobs started.
    std::shared_ptr<KxConvertOnStartViewController> startScreen() {
        auto screen = std::make_shared<KxConvertOnStartViewController>();
        screen->setDelegate(continuation_);
        EXPECT_TRUE(screen->hasTasksToDo());
        window_ = std::make_shared<ui::Window>();
        window_->setRootViewController(screen);
        window_->makeKeyAndVisible();
        screen->startTasks();
        return screen;
    }

    // Serves the main loop until every job has left the queue and what they
    // handed to the main thread has run.
    void awaitJobs(const KxConvertOnStartViewController& screen) {
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return screen.operationQueue()->operationCount() == 0; }, 120))
            << "the jobs did not end";
        RunLoop::main().runUntilIdle();
    }

    static fs::path documents(const std::string& name) { return AppHome::documents() / name; }
    static fs::path tmp(const std::string& name) { return AppHome::tmp() / name; }

    std::shared_ptr<Continuation> continuation_ = std::make_shared<Continuation>();
    std::shared_ptr<ui::Window> window_;
};

// --- which jobs a start needs ---

// What a folder of the preparation holds before a start.
enum class Held { Nothing, Whole, Emptied, OnePartGone, OnePartEmptied, AFile, OneFileGone, OneFileCut };

// Puts the sounds folder ("a" and "b" converted) or a frame folder (the
// fixture archive's files; in a half-size folder, whose name ends in "Low",
// each of a size of its own) on disk as `held` says. A part is a sound or
// an animation's folder.
void holdOnDisk(const fs::path& folder, Held held, bool frames) {
    if (held == Held::Nothing) return;
    if (held == Held::AFile) {
        zbtest::writeFile(folder, "a file in the way");
        return;
    }
    fs::create_directories(folder);
    if (held == Held::Emptied) return;
    if (!frames) {
        const std::string wav = std::string(44, 'h') + "samples";
        zbtest::writeFile(folder / "a.wav", held == Held::OneFileCut ? std::string() : wav);
        if (held != Held::OnePartGone && held != Held::OneFileGone) zbtest::writeFile(folder / "b.wav", wav);
        return;
    }
    const bool halfSize = folder.filename().string().ends_with("Low");
    for (const auto& f : fixtureFrames()) {
        const std::string animation = f.name.substr(0, f.name.find('/'));
        fs::create_directories(folder / animation);
        if (animation == "talk" && (held == Held::OnePartGone || held == Held::OnePartEmptied)) {
            if (held == Held::OnePartGone) fs::remove_all(folder / animation);
            continue;
        }
        if (f.name == "blink/blink0002.jpg" && held == Held::OneFileGone) continue;
        std::string data = halfSize ? "a half-size " + f.name : f.data;
        if (f.name == "blink/blink0002.jpg" && held == Held::OneFileCut) data = halfSize ? "" : data.substr(1);
        zbtest::writeFile(folder / f.name, data);
    }
}

TEST_F(FirstRunTest, JobsFollowWhatIsMissingOnDisk) {
    FixtureResources res;
    res.addPhoneArchive();
    res.addSound("a");
    res.addSound("b");
    const std::vector<std::string> soundsAndFrames{KxSoundsConvertOperation::kName, KxAnimationExtractOperation::kName};
    const std::vector<std::string> frames{KxAnimationExtractOperation::kName};
    const std::vector<std::string> sounds{KxSoundsConvertOperation::kName};
    const std::vector<std::string> none;
    struct Case {
        const char* device;
        Held sounds;
        const char* frameFolder;
        Held frames;
        std::vector<std::string> jobs;
        std::vector<float> weights;
    };
    const Case cases[] = {
        {"iphone-low", Held::Nothing, "AnimationsZibboLow", Held::Nothing,
         {KxSoundsConvertOperation::kName, KxAnimationExtractOperation::kName, KxAnimationConvertToLowResOperation::kName},
         {0.3f, 3.2f, 12.0f}},
        {"iphone-retina", Held::Nothing, "AnimationsZibbo", Held::Nothing, soundsAndFrames, {0.3f, 1.0f}},
        // No tablet archive among these resources: a frame folder with
        // anything in it counts.
        {"ipad", Held::Nothing, "AnimationsZibboIpad", Held::Whole, sounds, {0.3f}},
        {"ipad", Held::Whole, "AnimationsZibboIpad", Held::Emptied, frames, {1.0f}},
        {"iphone-retina", Held::Whole, "AnimationsZibbo", Held::Nothing, frames, {1.0f}},
        {"iphone-retina", Held::Whole, "AnimationsZibbo", Held::Whole, none, {}},
        {"iphone-low", Held::Whole, "AnimationsZibboLow", Held::Whole, none, {}},
        // The full-size folder alone is no frame folder for a low-resolution phone.
        {"iphone-low", Held::Whole, "AnimationsZibbo", Held::Whole,
         {KxAnimationExtractOperation::kName, KxAnimationConvertToLowResOperation::kName}, {3.2f, 12.0f}},
        // A folder that lacks part of what its job put there is prepared again.
        {"iphone-retina", Held::Whole, "AnimationsZibbo", Held::Emptied, frames, {1.0f}},
        {"iphone-retina", Held::Whole, "AnimationsZibbo", Held::OnePartGone, frames, {1.0f}},
        {"iphone-retina", Held::Whole, "AnimationsZibbo", Held::OnePartEmptied, frames, {1.0f}},
        {"iphone-retina", Held::Whole, "AnimationsZibbo", Held::AFile, frames, {1.0f}},
        // One frame gone or cut short: the archive's headers list it, with its size.
        {"iphone-retina", Held::Whole, "AnimationsZibbo", Held::OneFileGone, frames, {1.0f}},
        {"iphone-retina", Held::Whole, "AnimationsZibbo", Held::OneFileCut, frames, {1.0f}},
        // Half-size frames have sizes of their own: one gone or emptied counts.
        {"iphone-low", Held::Whole, "AnimationsZibboLow", Held::OneFileGone,
         {KxAnimationExtractOperation::kName, KxAnimationConvertToLowResOperation::kName}, {3.2f, 12.0f}},
        {"iphone-low", Held::Whole, "AnimationsZibboLow", Held::OneFileCut,
         {KxAnimationExtractOperation::kName, KxAnimationConvertToLowResOperation::kName}, {3.2f, 12.0f}},
        {"iphone-low", Held::Whole, "AnimationsZibboLow", Held::OnePartGone,
         {KxAnimationExtractOperation::kName, KxAnimationConvertToLowResOperation::kName}, {3.2f, 12.0f}},
        {"iphone-retina", Held::Emptied, "AnimationsZibbo", Held::Whole, sounds, {0.3f}},
        {"iphone-retina", Held::OnePartGone, "AnimationsZibbo", Held::Whole, sounds, {0.3f}},
        {"iphone-retina", Held::AFile, "AnimationsZibbo", Held::Whole, sounds, {0.3f}},
        // A sound emptied: a WAV with no sample after its header.
        {"iphone-retina", Held::OneFileCut, "AnimationsZibbo", Held::Whole, sounds, {0.3f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.device << " sounds " << static_cast<int>(c.sounds) << " "
                                        << c.frameFolder << " " << static_cast<int>(c.frames));
        fs::remove_all(AppHome::documents());
        fs::create_directories(AppHome::documents());
        useDevice(c.device);
        holdOnDisk(documents("Sounds"), c.sounds, false);
        fs::create_directories(documents("Animations"));
        holdOnDisk(documents("Animations") / c.frameFolder, c.frames, true);

        auto screen = std::make_shared<KxConvertOnStartViewController>();
        EXPECT_EQ(screen->hasTasksToDo(), !c.jobs.empty());
        std::vector<std::string> names;
        std::vector<float> weights;
        for (const auto& job : screen->tasks()) {
            names.push_back(job->opName());
            weights.push_back(job->jobWeight());
        }
        EXPECT_EQ(names, c.jobs);
        EXPECT_EQ(weights, c.weights);
        // Every start points the engine at the storage folder "Animations".
        EXPECT_EQ(SoundAnimation::animationsBasePath(), documents("Animations").string());
        EXPECT_TRUE(fs::is_directory(documents("Animations")));
        if (screen->tasks().size() >= 2 && names.back() == KxAnimationConvertToLowResOperation::kName) {
            auto deps = screen->tasks().back()->dependencies();
            ASSERT_EQ(deps.size(), 1u);
            EXPECT_EQ(deps[0], screen->tasks()[names.size() - 2]);
        }
    }
}

// --- the whole preparation ---

struct PreparationCase {
    const char* label;
    const char* device;
    bool acrossFileSystems;  // the temporary folder on another file system
};

class FirstRunPreparation : public FirstRunTest, public testing::WithParamInterface<PreparationCase> {};

TEST_P(FirstRunPreparation, ExtractsConvertsAndThenContinuesTheLaunch) {
    const auto& c = GetParam();
    useDevice(c.device);
    const bool lowRes = std::string(c.device) == "iphone-low";
    FixtureResources res;
    res.addPhoneArchive();
    res.addSound("meow", 22050);
    res.addSound("purr", 11025);
    if (c.acrossFileSystems) {
        // A rename out of the temporary folder fails as between file systems.
        const fs::path tmpRoot = AppHome::tmp();
        foundation::setRenameFunctionForTesting([tmpRoot](const fs::path& from, const fs::path& to) {
            auto inTmp = [&](const fs::path& p) {
                auto rel = p.lexically_relative(tmpRoot);
                return !rel.empty() && *rel.begin() != "..";
            };
            if (inTmp(from) && !inTmp(to)) return EXDEV;
            return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
        });
    }

    auto screen = startScreen();
    EXPECT_EQ(screen->allTasksCount(), lowRes ? 3 : 2);
    EXPECT_FLOAT_EQ(screen->allTaskWeight(), lowRes ? 15.5f : 1.3f);
    EXPECT_TRUE(ui::Application::shared().isIdleTimerDisabled()) << "the screen stays on while preparing";
    awaitJobs(*screen);

    EXPECT_EQ(continuation_->calls, 1);
    EXPECT_TRUE(ui::AlertView::openAlerts().empty());
    EXPECT_EQ(screen->doneTasksCount(), screen->allTasksCount());
    EXPECT_FALSE(ui::Application::shared().isIdleTimerDisabled());

    // Frames: on the low-resolution phone half size, the full-size folder gone.
    const fs::path anims = documents("Animations");
    const fs::path frames = anims / (lowRes ? "AnimationsZibboLow" : "AnimationsZibbo");
    EXPECT_EQ(namesIn(frames), (std::vector<std::string>{".prepared", "blink", "bubble", "talk"}));
    EXPECT_EQ(namesIn(frames / "talk"), (std::vector<std::string>{"rects.json", "talk0001.jpg"}));
    EXPECT_EQ(zbtest::readFile(frames / "talk" / "rects.json"), "{\"r\": [1, 2]}");
    auto frame = ui::Image::withContentsOfFile(frames / "blink" / "blink0002.jpg");
    ASSERT_TRUE(frame);
    EXPECT_EQ(zbtest::readFile(frames / "blink" / "blink0002.jpg").substr(0, 2), "\xFF\xD8");
    auto overlay = ui::Image::withContentsOfFile(frames / "bubble" / "bubble01.png");
    ASSERT_TRUE(overlay);
    EXPECT_EQ(zbtest::readFile(frames / "bubble" / "bubble01.png").substr(1, 3), "PNG");
    if (lowRes) {
        EXPECT_EQ(frame->pixelWidth(), 320);
        EXPECT_EQ(frame->pixelHeight(), 480);
        // The top 32 of the 512 scaled rows are cut: no red band at the top.
        EXPECT_GT(frame->pixelAt(160, 2).g, 0.8);
        EXPECT_LT(frame->pixelAt(160, 2).r, 0.2);
        EXPECT_GT(frame->pixelAt(160, 477).b, 0.8);
        EXPECT_EQ(overlay->pixelWidth(), 50);
        EXPECT_EQ(overlay->pixelHeight(), 30);
        EXPECT_FALSE(fs::exists(anims / "AnimationsZibbo"));
    } else {
        EXPECT_EQ(frame->pixelWidth(), 640);
        EXPECT_EQ(frame->pixelHeight(), 1024);
    }
    EXPECT_EQ(namesIn(anims), (std::vector<std::string>{frames.filename().string()}));

    // Sounds: WAV files the player takes, at the compressed sound's rate,
    // beside the record of what was prepared.
    const fs::path sounds = documents("Sounds");
    EXPECT_EQ(namesIn(sounds), (std::vector<std::string>{".prepared", "meow.wav", "purr.wav"}));
    for (auto [name, rate] : {std::pair{"meow.wav", 22050}, std::pair{"purr.wav", 11025}}) {
        SCOPED_TRACE(name);
        const auto info = audio::readWavInfo(sounds / name);
        ASSERT_TRUE(info.hasValue()) << info.error().message;
        const audio::WavFormat& format = info->format;
        const std::uint64_t wavFrames = info->frames;
        EXPECT_EQ(format.channels, 1);
        EXPECT_EQ(format.bitsPerSample, 16);
        EXPECT_EQ(static_cast<int>(format.sampleRate), rate);
        EXPECT_GT(wavFrames, 0u);
        AQPlayerFile player;
        EXPECT_TRUE(player.openFilePath((sounds / name).string()).hasValue());
        EXPECT_EQ(player.upsampleFactor(), 44100 / rate);
    }

    // Nothing is left in the temporary folder.
    for (const char* work : {"tmpSoundConvert", "Extract7z", "AnimLowRes"}) EXPECT_FALSE(fs::exists(tmp(work))) << work;

    // The next start finds nothing to do.
    auto next = std::make_shared<KxConvertOnStartViewController>();
    EXPECT_FALSE(next->hasTasksToDo());
}

// A prepared file whose content changed since its job wrote it (garbage of
// its own size, its time touched) is found and its folder prepared again; a
// file touched but whole is read once, found whole, and its new time
// recorded; an untouched home, or one prepared by an older build that kept
// no record (recorded at that start), is not prepared again.
TEST_F(FirstRunTest, AFileDamagedSinceItsPreparationIsPreparedAgain) {
    FixtureResources res;
    res.addPhoneArchive();
    res.addSound("meow", 22050);
    res.addSound("purr", 11025);
    const std::vector<std::string> soundJob{KxSoundsConvertOperation::kName};
    const std::vector<std::string> lowResJobs{KxAnimationExtractOperation::kName,
                                              KxAnimationConvertToLowResOperation::kName};
    const std::vector<std::string> frameJob{KxAnimationExtractOperation::kName};
    const std::vector<std::string> none;
    enum class Change { Garbage, TouchedOnly, RecordGone };
    struct Case {
        const char* device;
        const char* folder;  // the prepared folder, below the documents folder
        const char* file;    // in it
        Change change;
        std::vector<std::string> jobs;
    };
    const char* sounds = "Sounds";
    const char* frames = "Animations/AnimationsZibbo";
    const Case cases[] = {
        {"iphone-retina", sounds, "purr.wav", Change::Garbage, soundJob},
        {"iphone-retina", frames, "blink/blink0002.jpg", Change::Garbage, frameJob},
        {"iphone-retina", frames, "talk/rects.json", Change::Garbage, frameJob},
        {"iphone-low", "Animations/AnimationsZibboLow", "blink/blink0002.jpg", Change::Garbage, lowResJobs},
        {"iphone-retina", sounds, "meow.wav", Change::TouchedOnly, none},
        {"iphone-retina", frames, "blink/blink0002.jpg", Change::TouchedOnly, none},
        {"iphone-retina", sounds, ".prepared", Change::RecordGone, none},
        {"iphone-retina", frames, ".prepared", Change::RecordGone, none},
    };
    auto jobsOf = [](const KxConvertOnStartViewController& screen) {
        std::vector<std::string> names;
        for (const auto& job : screen.tasks()) names.push_back(job->opName());
        return names;
    };
    auto nextStartJobs = [&] {
        auto screen = std::make_shared<KxConvertOnStartViewController>();
        screen->hasTasksToDo();
        return jobsOf(*screen);
    };
    std::string prepared;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.device << " " << c.folder << "/" << c.file << " "
                                        << static_cast<int>(c.change));
        useDevice(c.device);
        if (prepared != c.device) {
            fs::remove_all(AppHome::documents());
            fs::create_directories(AppHome::documents());
            auto screen = startScreen();
            awaitJobs(*screen);
            ASSERT_EQ(screen->doneTasksCount(), screen->allTasksCount());
            prepared = c.device;
        }
        EXPECT_EQ(nextStartJobs(), none) << "an untouched home";

        const fs::path folder = AppHome::documents() / c.folder;
        const fs::path record = folder / ".prepared";
        const fs::path file = folder / c.file;
        const std::string whole = zbtest::readFile(file);
        ASSERT_FALSE(whole.empty());
        if (c.change == Change::RecordGone) {
            fs::remove(file);
        } else {
            std::string changed = whole;
            if (c.change == Change::Garbage)
                for (size_t i = 0; i < changed.size(); ++i)
                    changed[i] = static_cast<char>(whole[i] ^ static_cast<char>(0x5a + i % 7));
            zbtest::writeFile(file, changed);
            fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
        }
        EXPECT_EQ(nextStartJobs(), c.jobs);
        EXPECT_TRUE(fs::is_regular_file(record)) << "a folder without a record is recorded";
        if (c.change == Change::Garbage) {
            zbtest::writeFile(file, whole);
            EXPECT_EQ(nextStartJobs(), none) << "put back whole";
        }
        // The record holds the file's new time: the next start reads no file
        // and writes no record.
        const std::string recorded = zbtest::readFile(record);
        const auto recordTime = fs::last_write_time(record);
        EXPECT_EQ(nextStartJobs(), none);
        EXPECT_EQ(zbtest::readFile(record), recorded);
        EXPECT_EQ(fs::last_write_time(record), recordTime);
    }
}

// Only a folder without a record (prepared by an older build) is taken as it
// is. A record cut short, garbled, too long, naming anything but a prepared
// file below its folder, or a folder in the record's place, blesses nothing:
// the folder is prepared again, even where a file changed at its own size
// with its time kept. A record of the older form is checked and written
// again in the new one.
TEST_F(FirstRunTest, ADamagedRecordPreparesItsFolderAgain) {
    useDevice("iphone-retina");
    FixtureResources res;
    res.addPhoneArchive();
    res.addSound("meow", 22050);
    res.addSound("purr", 11025);
    {
        auto screen = startScreen();
        awaitJobs(*screen);
        ASSERT_EQ(screen->doneTasksCount(), screen->allTasksCount());
        closeAlerts();
        window_.reset();
    }
    const fs::path sounds = documents("Sounds");
    const fs::path record = sounds / ".prepared";
    const std::string whole = zbtest::readFile(record);
    EXPECT_TRUE(whole.starts_with("zibbo prepared files 2\n")) << whole;
    EXPECT_TRUE(whole.ends_with("\nend 2\n")) << whole;
    const std::string purr = zbtest::readFile(sounds / "purr.wav");
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = whole;
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    const std::string firstLine = whole.substr(0, whole.find('\n') + 1);
    const std::string lastLine = "end 2\n";
    const size_t lastFileEnd = whole.size() - lastLine.size();
    const size_t lastFileStart = whole.rfind('\n', lastFileEnd - 2) + 1;
    const std::string lastFile = whole.substr(lastFileStart, lastFileEnd - lastFileStart);
    std::string tooLong = firstLine;
    tooLong.resize(KxPreparedFiles::kMaxRecordBytes + 1, 'x');
    std::string firstForm = replaced(lastLine, "");
    firstForm.replace(0, firstLine.size(), "zibbo prepared files 1\n");

    enum class Then { PreparedAgain, Taken };
    struct Case {
        const char* label;
        std::string record;  // the record's new content
        Then then;
    };
    const std::vector<Case> cases = {
        {"garbage", std::string(300, '\x9c'), Then::PreparedAgain},
        {"empty", "", Then::PreparedAgain},
        {"cut inside a line", whole.substr(0, whole.size() - 3), Then::PreparedAgain},
        {"cut at a line's end", whole.substr(0, whole.size() - lastLine.size()), Then::PreparedAgain},
        {"a file's line gone", replaced(lastFile, ""), Then::PreparedAgain},
        {"a file named twice", replaced(lastLine, lastFile + "end 3\n"), Then::PreparedAgain},
        {"a digest that is none", replaced(lastFile, lastFile.substr(0, lastFile.find(' ', lastFile.find(' ') + 1) + 1) +
                                                         std::string(40, 'z') + " purr.wav\n"),
         Then::PreparedAgain},
        {"a name up and out", replaced(" purr.wav\n", " ../Sounds/purr.wav\n"), Then::PreparedAgain},
        {"an absolute name", replaced(" purr.wav\n", " " + (sounds / "purr.wav").string() + "\n"), Then::PreparedAgain},
        {"an empty part", replaced(" purr.wav\n", " x//purr.wav\n"), Then::PreparedAgain},
        {"a temporary's name", replaced(" purr.wav\n", " .purr.wav.part-7-0\n"), Then::PreparedAgain},
        {"longer than read", tooLong, Then::PreparedAgain},
        {"a folder in its place", "", Then::PreparedAgain},
        {"the older form", firstForm, Then::Taken},
    };
    auto nextStartJobs = [] {
        auto screen = std::make_shared<KxConvertOnStartViewController>();
        screen->hasTasksToDo();
        std::vector<std::string> names;
        for (const auto& job : screen->tasks()) names.push_back(job->opName());
        return names;
    };
    const std::vector<std::string> none;
    const std::vector<std::string> soundJob{KxSoundsConvertOperation::kName};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const bool folder = std::string(c.label) == "a folder in its place";
        fs::remove(record);
        if (folder)
            zbtest::writeFile(record / "kept.txt", "the user's");
        else
            zbtest::writeFile(record, c.record);
        // A sound changed at its own size, its time as prepared: only the
        // record could tell.
        std::string changed = purr;
        for (size_t i = 44; i < changed.size(); ++i) changed[i] = static_cast<char>(~changed[i]);
        const auto purrTime = fs::last_write_time(sounds / "purr.wav");
        zbtest::writeFile(sounds / "purr.wav", changed);
        fs::last_write_time(sounds / "purr.wav", purrTime);

        EXPECT_EQ(nextStartJobs(), c.then == Then::Taken ? none : soundJob);
        if (folder) {
            std::vector<std::string> aside;
            for (const auto& name : namesIn(sounds))
                if (name.starts_with(".prepared.damaged-")) aside.push_back(name);
            ASSERT_EQ(aside.size(), 1u) << "the folder is kept aside";
            EXPECT_EQ(zbtest::readFile(sounds / aside[0] / "kept.txt"), "the user's");
            fs::remove_all(sounds / aside[0]);
            EXPECT_FALSE(fs::exists(record));
        }
        if (c.then == Then::Taken) {
            EXPECT_TRUE(zbtest::readFile(record).starts_with("zibbo prepared files 2\n")) << "written in the new form";
            EXPECT_EQ(nextStartJobs(), none);
        }
        zbtest::writeFile(sounds / "purr.wav", purr);
        fs::last_write_time(sounds / "purr.wav", purrTime);
        fs::remove(record);
        zbtest::writeFile(record, whole);
        EXPECT_EQ(nextStartJobs(), none) << "the whole record again";
    }
}

// What a killed or concurrent write or extraction leaves under a hidden name
// (its temporary) is never recorded as prepared, nor anything below it.
TEST(PreparedFiles, NothingTemporaryIsRecorded) {
    zbtest::TempDir dir;
    const fs::path folder = dir.path() / "AnimationsZibbo";
    zbtest::writeFile(folder / "fart" / "fart0001.jpg", "a frame");
    zbtest::writeFile(folder / "fart" / ".e.7z-3fa9c1d2", "half a frame");
    zbtest::writeFile(folder / ".c.wav.part-4242-0", "half a sound");
    zbtest::writeFile(folder / ".Extract7z.moving-77aa" / "blink" / "blink0001.jpg", "a frame");
    ASSERT_TRUE(KxPreparedFiles::record(folder).hasValue());
    const std::string text = zbtest::readFile(folder / ".prepared");
    EXPECT_NE(text.find(" fart/fart0001.jpg\n"), std::string::npos) << text;
    EXPECT_EQ(text.find(" fart/.e.7z"), std::string::npos) << text;
    EXPECT_EQ(text.find(".c.wav"), std::string::npos) << text;
    EXPECT_EQ(text.find("blink"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("\nend 1\n")) << text;
    EXPECT_EQ(KxPreparedFiles::damagedInFolder(folder), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Devices, FirstRunPreparation,
                         testing::Values(PreparationCase{"LowResolutionPhone", "iphone-low", false},
                                         PreparationCase{"LowResolutionPhoneAcrossFileSystems", "iphone-low", true},
                                         PreparationCase{"RetinaPhone", "iphone-retina", false}),
                         [](const auto& info) { return std::string(info.param.label); });

// Something other than a folder where the preparation makes or fills one (a
// file, or a link where a working folder is emptied) would fail every start:
// it is kept aside as "<name>.damaged-<time>", untouched, and the
// preparation succeeds.
TEST_F(FirstRunTest, WhatBlocksAPreparationFolderIsKeptAsideAndThePreparationSucceeds) {
    struct Case {
        const char* device;
        fs::path blocking;
        bool link;  // a link to a folder elsewhere, else a file
    };
    const Case cases[] = {
        {"iphone-retina", documents("Animations"), false},
        {"iphone-retina", documents("Animations") / "AnimationsZibbo", false},
        {"iphone-retina", documents("Sounds"), false},
        {"iphone-retina", tmp("Extract7z"), false},
        {"iphone-retina", tmp("Extract7z"), true},
        {"iphone-retina", tmp("tmpSoundConvert"), false},
        {"iphone-low", tmp("AnimLowRes"), false},
        {"iphone-low", documents("Animations") / "AnimationsZibboLow", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blocking.string() + (c.link ? " (a link)" : ""));
        fs::remove_all(AppHome::documents());
        fs::remove_all(AppHome::tmp());
        const fs::path elsewhere = AppHome::home() / "elsewhere";
        fs::remove_all(elsewhere);
        useDevice(c.device);
        FixtureResources res;
        res.addPhoneArchive();
        res.addSound("meow");
        fs::create_directories(c.blocking.parent_path());
        if (c.link) {
            zbtest::writeFile(elsewhere / "kept.txt", "the user's");
            fs::create_directory_symlink(elsewhere, c.blocking);
        } else {
            zbtest::writeFile(c.blocking, "in the way");
        }
        continuation_->calls = 0;

        auto screen = startScreen();
        awaitJobs(*screen);
        EXPECT_TRUE(ui::AlertView::openAlerts().empty()) << (screen->failure() ? screen->failure()->message : "");
        EXPECT_EQ(continuation_->calls, 1);
        const fs::path frames = SoundAnimation::getAnimationsFolderFullPath();
        EXPECT_EQ(namesIn(frames), (std::vector<std::string>{".prepared", "blink", "bubble", "talk"}));
        EXPECT_EQ(namesIn(documents("Sounds")), (std::vector<std::string>{".prepared", "meow.wav"}));

        std::vector<fs::path> kept;
        for (const auto& e : fs::directory_iterator(c.blocking.parent_path()))
            if (e.path().filename().string().rfind(c.blocking.filename().string() + ".damaged-", 0) == 0)
                kept.push_back(e.path());
        EXPECT_EQ(kept.size(), 1u) << "what was in the way is kept aside";
        if (c.link) {
            EXPECT_TRUE(kept.size() == 1 && fs::is_symlink(kept[0]));
            EXPECT_EQ(namesIn(elsewhere), std::vector<std::string>{"kept.txt"}) << "the folder it led to is untouched";
        } else {
            EXPECT_TRUE(kept.size() == 1 && zbtest::readFile(kept[0]) == "in the way");
        }
        closeAlerts();
        screen.reset();
        window_.reset();
    }
}

// --- instances on one home ---

// The instance that holds the home's first-run lock prepares, and lets go
// only once its queue is empty; a start that finds it held waits, serving
// the main loop, and then finds what the other prepared: nothing to do.
TEST_F(FirstRunTest, AStartWaitsForTheInstanceThatPreparesAndUsesWhatItPrepared) {
    useDevice("iphone-retina");
    FixtureResources res;
    res.addPhoneArchive();
    res.addSound("meow");
    const fs::path lockFile = AppHome::caches() / KxConvertOnStartViewController::kPreparationLockFileName;

    auto first = std::make_shared<KxConvertOnStartViewController>();
    ASSERT_TRUE(first->tryHoldPreparationLock());
    ASSERT_TRUE(first->hasTasksToDo());
    auto probe = foundation::FileLock::onFile(lockFile);
    ASSERT_TRUE(probe.hasValue());
    first->startTasks();
    EXPECT_FALSE(probe->tryHold(foundation::FileLock::Mode::Alone).value()) << "held while the jobs run";
    auto second = std::make_shared<KxConvertOnStartViewController>();
    EXPECT_FALSE(second->tryHoldPreparationLock()) << "the first holds the home's first-run lock";
    int went = 0;
    bool nothingToDo = false;
    second->waitForPreparationLock([&] {
        ++went;
        nothingToDo = !second->hasTasksToDo();
    });
    awaitJobs(*first);
    EXPECT_EQ(first->doneTasksCount(), 2);
    EXPECT_EQ(went, 0) << "waits on the loop's clock, which stood still";
    RunLoop::main().runFor(1);
    EXPECT_EQ(went, 1) << "the lock let go with the queue empty";
    EXPECT_TRUE(nothingToDo) << "what the first prepared is used";
    EXPECT_TRUE(second->tasks().empty());
    EXPECT_FALSE(probe->tryHold(foundation::FileLock::Mode::Alone).value()) << "the second holds it now";
    second->letGoOfPreparationLock();
    EXPECT_TRUE(probe->tryHold(foundation::FileLock::Mode::Alone).value());
}

// A start that waits longer than its bound for another instance's
// preparation, or whose run ends first, fails as a preparation does: the
// "Error" alert with the reason, and the launch never runs.
TEST_F(FirstRunTest, AWaitForAnotherInstancesPreparationThatEndsFailsThePreparation) {
    useDevice("iphone-retina");
    const fs::path lockFile = AppHome::caches() / KxConvertOnStartViewController::kPreparationLockFileName;
    auto other = foundation::FileLock::onFile(lockFile);
    ASSERT_TRUE(other.hasValue());
    ASSERT_TRUE(other->hold(foundation::FileLock::Mode::Alone).hasValue());
    struct Case {
        const char* label;
        std::function<void()> end;
        const char* reason;
    };
    const Case cases[] = {
        {"the bound passes",
         [] { RunLoop::main().runFor(KxConvertOnStartViewController::kPreparationWaitSeconds + 1); },
         "gave up waiting for the first-run preparation in "},
        {"the run ends", [] { foundation::LockWaitContext::current().endRun(); },
         "the run ended while waiting for the first-run preparation in "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto screen = std::make_shared<KxConvertOnStartViewController>();
        screen->setDelegate(continuation_);
        window_ = std::make_shared<ui::Window>();
        window_->setRootViewController(screen);
        window_->makeKeyAndVisible();
        ASSERT_FALSE(screen->tryHoldPreparationLock());
        int went = 0;
        screen->waitForPreparationLock([&] { ++went; });
        RunLoop::main().runFor(KxConvertOnStartViewController::kPreparationWaitSeconds - 1);
        EXPECT_TRUE(ui::AlertView::openAlerts().empty()) << "still waiting";
        c.end();
        RunLoop::main().runFor(1);
        EXPECT_EQ(went, 0);
        EXPECT_EQ(continuation_->calls, 0);
        auto alerts = ui::AlertView::openAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]->title(), "Error");
        ASSERT_TRUE(screen->failure());
        EXPECT_NE(screen->failure()->message.find(c.reason), std::string::npos) << screen->failure()->message;
        EXPECT_NE(alerts[0]->message().find(c.reason), std::string::npos) << alerts[0]->message();
        closeAlerts();
        window_.reset();
    }
}

// --- failures ---

TEST_F(FirstRunTest, TruncatedArchiveShowsTheAlertOnceAndDoesNotContinue) {
    useDevice("iphone-low");
    FixtureResources res;
    res.addPhoneArchive();
    res.addSound("meow");
    const fs::path archive = res.path() / "AnimationsZibbo.7z";
    std::string bytes = zbtest::readFile(archive);
    zbtest::writeFile(archive, bytes.substr(0, bytes.size() / 2));

    auto screen = startScreen();
    awaitJobs(*screen);

    // The extraction failed and the half-size job after it did not run: two
    // jobs without success, one alert.
    auto alerts = ui::AlertView::openAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "Error");
    EXPECT_EQ(alerts[0]->message(),
              "Please ensure you have enough space left on the device (25MB+) and start the app again.\n\n" +
                  screen->failure()->message)
        << "the text, then the failed job's own reason";
    ASSERT_EQ(alerts[0]->numberOfButtons(), 1);
    EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "OK");
    EXPECT_FALSE(alerts[0]->delegate());
    EXPECT_EQ(continuation_->calls, 0);
    EXPECT_FALSE(screen->isFinished());
    EXPECT_FALSE(fs::exists(documents("Animations") / "AnimationsZibboLow"));
    EXPECT_TRUE(ui::Application::shared().isIdleTimerDisabled());
    // Later stray reports change nothing.
    screen->operationsFinishedWithFailure();
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(ui::AlertView::openAlerts().size(), 1u);
    EXPECT_EQ(continuation_->calls, 0);
}

TEST_F(FirstRunTest, FailedSoundConversionLeavesOnlyWholeWavesAndTheNextStartFinishesIt) {
    useDevice("iphone-retina");
    // Frames present (no archive among these resources: anything in the
    // frame folder counts): sounds only.
    zbtest::writeFile(documents("Animations") / "AnimationsZibbo" / "talk" / "talk0001.jpg", "frame");
    FixtureResources res;
    res.addSound("a");
    res.addGarbageSound("b");
    res.addSound("c");

    auto screen = startScreen();
    ASSERT_EQ(screen->allTasksCount(), 1);
    awaitJobs(*screen);
    EXPECT_EQ(ui::AlertView::openAlerts().size(), 1u);
    EXPECT_EQ(continuation_->calls, 0);
    ASSERT_TRUE(screen->failure());
    EXPECT_EQ(screen->failure()->message,
              "Sound conversion aac to wav task: sound conversion failed: b.m4a: open input file: "
              "Invalid data found when processing input")
        << "the conversion's own reason";
    // "a" was converted; "b" failed and left nothing a later start would take
    // for a converted sound; the sounds folder does not exist yet.
    EXPECT_EQ(namesIn(tmp("tmpSoundConvert")), (std::vector<std::string>{"a.wav"}));
    EXPECT_FALSE(fs::exists(documents("Sounds")));

    // Next start: "b" is a sound now, and a conversion of "c" was cut off
    // with the process, leaving its unfinished output behind.
    closeAlerts();
    screen.reset();
    res.addSound("b");
    zbtest::writeFile(tmp("tmpSoundConvert") / ".c.wav.part-4242-0", "RIFF....half a file");
    ASSERT_TRUE(KxFileLib::setFileModificationDate((tmp("tmpSoundConvert") / "a.wav").string(), 1600000000.0));
    screen = startScreen();
    awaitJobs(*screen);
    EXPECT_TRUE(ui::AlertView::openAlerts().empty());
    EXPECT_EQ(continuation_->calls, 1);
    EXPECT_EQ(namesIn(documents("Sounds")), (std::vector<std::string>{".prepared", "a.wav", "b.wav", "c.wav"}));
    // "a" was not converted again.
    EXPECT_EQ(KxFileLib::getFileModificationDate((documents("Sounds") / "a.wav").string()), 1600000000.0);
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
        AQPlayerFile player;
        EXPECT_TRUE(player.openFilePath((documents("Sounds") / name).string()).hasValue()) << name;
    }
}

// A half-size job whose folder for one animation cannot be made: a file
// takes its name first.
class FolderRefusingJob : public KxAnimationConvertToLowResOperation {
public:
    explicit FolderRefusingJob(std::string refused) : refused_(std::move(refused)) {}

protected:
    foundation::ErrorOr<void> createEntryFolder(const fs::path& folder) override {
        if (folder.filename() == refused_) zbtest::writeFile(folder, "in the way");
        return KxAnimationConvertToLowResOperation::createEntryFolder(folder);
    }

private:
    std::string refused_;
};

TEST_F(FirstRunTest, AnimationWhoseFolderCannotBeMadeFailsTheHalfSizeJob) {
    useDevice("iphone-low");
    for (const char* refused : {"", "talk"}) {
        SCOPED_TRACE(refused);
        auto screen = std::make_shared<KxConvertOnStartViewController>();
        screen->setNewAnimationsFolderPath();
        const fs::path full = documents("Animations") / "AnimationsZibbo";
        for (const auto& f : fixtureFrames()) zbtest::writeFile(full / f.name, f.data);

        auto job = std::make_shared<FolderRefusingJob>(refused);
        const bool ok = job->executeTask();
        const fs::path low = documents("Animations") / "AnimationsZibboLow";
        if (*refused) {
            EXPECT_FALSE(ok) << "an animation would be missing";
            EXPECT_FALSE(fs::exists(low));
            ASSERT_TRUE(job->failure());
            EXPECT_NE(job->failure()->message.find("talk is not a folder"), std::string::npos)
                << job->failure()->message;
        } else {
            EXPECT_TRUE(ok);
            EXPECT_EQ(namesIn(low), (std::vector<std::string>{".prepared", "blink", "bubble", "talk"}));
            EXPECT_FLOAT_EQ(job->progress(), 1.0f);
        }
        fs::remove_all(documents("Animations"));
    }
}

TEST_F(FirstRunTest, OneFileOfTheHalfSizeConversion) {
    useDevice("iphone-low");
    zbtest::TempDir dir;
    zbtest::writeFile(dir.path() / "frame.png", phoneFrameJpeg());  // a JPEG frame under a ".png" name
    zbtest::writeFile(dir.path() / "sprocketToilet01.png", overlayPng());
    zbtest::writeFile(dir.path() / "notes.txt", "as is");
    zbtest::writeFile(dir.path() / "broken.jpg", "not an image");
    struct Case {
        const char* name;
        bool ok;
        const char* magic;  // the output's first bytes
        int width, height;
    };
    const Case cases[] = {
        {"frame.png", true, "\xFF\xD8", 320, 480},
        {"sprocketToilet01.png", true, "\x89PNG", 50, 30},
        {"notes.txt", true, "as is", 0, 0},
        {"broken.jpg", false, nullptr, 0, 0},
        {"missing.jpg", false, nullptr, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = dir.path() / (std::string("out-") + c.name);
        EXPECT_EQ(KxAnimationConvertToLowResOperation::convertImageFileFor3GS((dir.path() / c.name).string(),
                                                                              out.string()),
                  c.ok);
        if (!c.ok) continue;
        const std::string bytes = zbtest::readFile(out);
        EXPECT_EQ(bytes.substr(0, std::string(c.magic).size()), c.magic);
        if (c.width) {
            auto image = ui::Image::withContentsOfFile(out);
            ASSERT_TRUE(image);
            EXPECT_EQ(image->pixelWidth(), c.width);
            EXPECT_EQ(image->pixelHeight(), c.height);
        }
    }
}

TEST(ExtractDestination, OnlyTheFrameFolderNameLosesLow) {
    EXPECT_EQ(withoutLowInFolderName("/home/Lowell/Documents/Animations/AnimationsZibboLow/"),
              "/home/Lowell/Documents/Animations/AnimationsZibbo");
    EXPECT_EQ(withoutLowInFolderName("/x/Animations/AnimationsZibbo/"), "/x/Animations/AnimationsZibbo");
    EXPECT_EQ(withoutLowInFolderName("/x/AnimationsZibboLow"), "/x/AnimationsZibbo");
}

}  // namespace
