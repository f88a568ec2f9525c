#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Classes/app/MainCommandSummary.h"
#include "Classes/shell/ScreenJournal.h"
#include "Classes/shell/TouchScript.h"
#include "platform/foundation/DeviceProfile.h"

namespace {

// The line of what the character screen heard says how much microphone
// input the run lost, when it lost any, and the run still ends with 0: the
// voice went on without it.
TEST(MainCommandSummaryTest, TheHeardLineSaysHowMuchMicrophoneInputTheRunLost) {
    const foundation::DeviceProfile device;
    const TouchScriptPlayer touches{TouchScript{}};
    const ScreenJournal journal{ScreenJournal::Probe{}};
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
        MainCommandOutcome run;
        run.device = &device;
        run.touches = &touches;
        run.journal = &journal;
        run.launched = true;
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

}  // namespace
