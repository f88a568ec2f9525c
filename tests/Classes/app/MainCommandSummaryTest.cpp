#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Classes/app/MainCommandSummary.h"
#include "Classes/shell/ScreenJournal.h"
#include "Classes/shell/TouchScript.h"
#include "platform/foundation/DeviceProfile.h"

namespace {

// What every summary needs: a device, the touches and the journal of a run
// that sent none and saw nothing over the character screen; the run
// launched.
struct SummaryRun {
    const foundation::DeviceProfile device{};
    const TouchScriptPlayer touches{TouchScript{}};
    const ScreenJournal journal{ScreenJournal::Probe{}};

    MainCommandOutcome outcome() const {
        MainCommandOutcome run;
        run.device = &device;
        run.touches = &touches;
        run.journal = &journal;
        run.launched = true;
        return run;
    }
};

// The line of what the character screen heard says how much microphone
// input the run lost, when it lost any, and the run still ends with 0: the
// voice went on without it.
TEST(MainCommandSummaryTest, TheHeardLineSaysHowMuchMicrophoneInputTheRunLost) {
    const SummaryRun base;
    MainCommandOptions o;
    o.mic = "voice.wav";
    struct Case {
        std::uint64_t frames;
        double seconds;
        const char* line;
    };
    for (const Case c : {Case{0, 0.0, "heard from voice.wav: 2 utterance(s), answered 1\n"},
                         Case{3309, 0.3,
                              "heard from voice.wav: 2 utterance(s), answered 1, lost 3309 frame(s) of its input "
                              "(0.30 s)\n"}}) {
        MainCommandOutcome run = base.outcome();
        run.screenListened = true;
        run.heard = 2;
        run.answered = 1;
        run.inputFramesLost = c.frames;
        run.inputSecondsLost = c.seconds;
        const MainCommandSummary summary = summarizeMainCommand(o, run);
        EXPECT_NE(summary.text.find(c.line), std::string::npos) << summary.text;
        EXPECT_EQ(summary.exitStatus, 0) << summary.text;
    }
}

// In a window with no --mic the line says what the microphone gave: no
// utterances counted where there was no microphone at all, but that there
// was none.
TEST(MainCommandSummaryTest, TheHeardLineSaysWhenThereWasNoMicrophone) {
    const SummaryRun base;
    const MainCommandOptions o;
    struct Case {
        bool found;
        int heard;
        const char* line;
    };
    for (const Case c : {Case{true, 0, "heard from the microphone: 0 utterance(s), answered 0\n"},
                         Case{false, 0, "heard from the microphone: nothing, there was no microphone\n"},
                         Case{false, 2, "heard from the microphone: 2 utterance(s), answered 0\n"}}) {
        MainCommandOutcome run = base.outcome();
        run.hadDesktop = true;
        run.screenListened = true;
        run.microphoneFound = c.found;
        run.heard = c.heard;
        const MainCommandSummary summary = summarizeMainCommand(o, run);
        EXPECT_NE(summary.text.find(c.line), std::string::npos) << summary.text;
    }
}

// Without a speaker file the speaker line says where the app played and
// what that means: on no device (in the window, or headless, where
// --speaker would have kept it), on SDL's dummy driver (to nothing), or on
// the machine's sound device; in the window, also that nothing played.
TEST(MainCommandSummaryTest, TheSpeakerLineSaysWhereTheAppPlayedAndWhatThatMeans) {
    const SummaryRun base;
    const MainCommandOptions o;
    struct Case {
        bool window;
        bool noDevice;
        const char* driver;
        const char* line;
    };
    for (const Case c :
         {Case{true, true, "", "speaker: none, there was no sound device, so the answers were not heard\n"},
          Case{false, true, "",
               "speaker: none: headless without --speaker the app plays on the machine's sound device, and there was "
               "none, so the answers were not heard (--speaker FILE.wav keeps them in a file)\n"},
          Case{true, false, "dummy",
               "speaker: SDL's dummy audio driver (SDL_AUDIODRIVER=dummy), which plays to nothing, so the answers "
               "were not heard\n"},
          Case{false, false, "dummy", "speaker: SDL's dummy audio driver (SDL_AUDIODRIVER=dummy)"},
          Case{true, false, "pulseaudio", "speaker: the machine's sound device (SDL audio driver \"pulseaudio\")\n"},
          Case{true, false, "", "speaker: nothing was played\n"}}) {
        MainCommandOutcome run = base.outcome();
        run.hadDesktop = c.window;
        run.noSoundDevice = c.noDevice;
        run.speakerDriver = c.driver;
        const MainCommandSummary summary = summarizeMainCommand(o, run);
        EXPECT_NE(summary.text.find(c.line), std::string::npos) << summary.text;
        EXPECT_EQ(summary.exitStatus, 0) << summary.text;
    }
}

// In a window the last touch may be the mouse's: the line says whose it was
// and where it landed.
TEST(MainCommandSummaryTest, TheLastTouchLineSaysWhenTheTouchWasTheMouses) {
    const SummaryRun base;
    MainCommandOutcome run = base.outcome();
    run.hadDesktop = true;
    run.lastMouseTouch = MainCommandOutcome::MouseTouch{160.4, 299.6, 5.2};
    const MainCommandSummary summary = summarizeMainCommand(MainCommandOptions{}, run);
    EXPECT_NE(summary.text.find("last touch: the mouse's at (160, 300) at 5.20 s, no animation started for it\n"),
              std::string::npos)
        << summary.text;
}

}  // namespace
