/*
 * Turns sets of command options into a plan and compares its fields, without opening a window, a
 * device or a file. The second argument of planMainCommand says whether there is a display, so
 * both surroundings are tested on any machine. One test goes through a table of runs, the other
 * checks the options that are handed on to the app's context.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "Classes/app/MainCommandPlan.h"

namespace {

namespace fs = std::filesystem;

// Sets only the microphone file, so the folder "out" that its rows expect is the plan's own
// default.
MainCommandOptions withMic() {
    MainCommandOptions o;
    o.mic = "voice.wav";
    return o;
}

// What the command's options ask of the app: window or headless, clock, run
// length, output folder and the speaker file, without starting anything.
TEST(MainCommandPlanTest, TheOptionsMapToTheRunAndTheAppsOptions) {
    // Stops at 40, beyond the 20 seconds a headless run gets by default. The row that uses it
    // expects 45, which is 5 seconds past the stop.
    RecordingScript::Span longRecording;
    longRecording.start = 2;
    longRecording.stop = 40;
    struct Case {
        const char* what;
        MainCommandOptions o;
        bool display;
        bool windowed;
        bool fast;
        // Empty means that the plan sets no length, as the rows with a window expect unless
        // --seconds is given.
        std::optional<double> seconds;
        fs::path outDir;
        std::optional<fs::path> speakerFile;
    };
    // Applies one change to default options, so a row shows just what differs from them.
    auto o = [](auto change) {
        MainCommandOptions options;
        change(options);
        return options;
    };
    // In the snapshot rows the name must be tidied before its parent is taken: parent_path() of
    // "shots/run/" is "shots/run", not "shots". A named speaker file stays as it was written,
    // while the output folder becomes absolute.
    const Case cases[] = {
        {"a window where a display is", {}, true, true, false, std::nullopt, {}, std::nullopt},
        {"headless without a display", {}, false, false, false, 20.0, {}, std::nullopt},
        {"headless by request", o([](auto& x) { x.headless = true; }), true, false, false, 20.0, {}, std::nullopt},
        {"fast only headless", o([](auto& x) { x.fast = true; }), true, true, false, std::nullopt, {}, std::nullopt},
        {"fast headless", o([](auto& x) { x.fast = true; }), false, false, true, 20.0, {}, std::nullopt},
        {"--seconds wins", o([](auto& x) { x.seconds = 3.0; }), true, true, false, 3.0, {}, std::nullopt},
        {"a recording past the default length",
         o([&](auto& x) { x.record = longRecording; }), false, false, false, 45.0, {}, std::nullopt},
        {"--seconds is not stretched by a recording",
         o([&](auto& x) { x.record = longRecording; x.seconds = 4.0; }), false, false, false, 4.0, {}, std::nullopt},
        {"headless with a microphone file answers into out/", withMic(), false, false, false, 20.0,
         fs::absolute("out"), fs::absolute("out") / "answer.wav"},
        {"a window with a microphone file plays on the speaker", withMic(), true, true, false, std::nullopt,
         fs::absolute("out"), std::nullopt},
        {"--out names the folder", o([](auto& x) { x.mic = "m.wav"; x.out = "there"; }), false, false, false, 20.0,
         fs::absolute("there"), fs::absolute("there") / "answer.wav"},
        {"a named speaker file, also in a window", o([](auto& x) { x.speaker = "a/b.wav"; }), true, true, false,
         std::nullopt, fs::absolute("a/b.wav").parent_path(), fs::path("a/b.wav")},
        {"the snapshots' parent folder", o([](auto& x) { x.snapshots = "shots/run"; }), false, false, false, 20.0,
         fs::absolute("shots/run").parent_path(), std::nullopt},
        {"the snapshots' parent folder, with a slash after the name", o([](auto& x) { x.snapshots = "shots/run/"; }),
         false, false, false, 20.0, fs::absolute("shots/run").parent_path(), std::nullopt},
        {"the snapshots' parent folder, written with dots", o([](auto& x) { x.snapshots = "shots/./run/."; }), false,
         false, false, 20.0, fs::absolute("shots/run").parent_path(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const MainCommandPlan plan = planMainCommand(c.o, c.display);
        EXPECT_EQ(plan.windowed, c.windowed);
        EXPECT_EQ(plan.fast, c.fast);
        EXPECT_EQ(plan.seconds, c.seconds);
        EXPECT_EQ(plan.outDir, c.outDir);
        EXPECT_EQ(plan.context.speakerFile, c.speakerFile);
        // Pacing is expected exactly where the plan has a speaker file, so it needs no column of
        // its own.
        EXPECT_EQ(plan.context.pacedSpeaker, c.speakerFile.has_value());
        EXPECT_EQ(plan.context.microphoneFile.has_value(), !c.o.mic.empty());
    }
}

// The app's own options pass through: home, device, configuration, video
// encoder.
TEST(MainCommandPlanTest, TheAppsOptionsPassThrough) {
    MainCommandOptions o;
    o.home = "/h";
    o.device = "ipad";
    o.config = "c.json";
    o.noVideoEncoder = true;
    const MainCommandPlan plan = planMainCommand(o, false);
    EXPECT_EQ(plan.context.home, fs::path("/h"));
    EXPECT_EQ(plan.context.device, "ipad");
    EXPECT_EQ(plan.context.configFile, fs::path("c.json"));
    EXPECT_FALSE(plan.context.videoEncoder);
    // The defaults are checked too: no configuration file is made up, and the encoder is on unless
    // noVideoEncoder, which has the opposite sense, turns it off.
    EXPECT_FALSE(planMainCommand({}, false).context.configFile);
    EXPECT_TRUE(planMainCommand({}, false).context.videoEncoder);
}

}  // namespace
