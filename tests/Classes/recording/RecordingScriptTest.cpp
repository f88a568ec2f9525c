// The main command's scripted recording: what it says when the run ends
// before one of its presses came.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/recording/AnimRecording.h"
#include "Classes/recording/RecordingScript.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/RunLoop.h"
#include "support/TestSupport.h"

namespace {

class Encoding : public AnimRecording::Environment {
public:
    bool deviceSupportsVideoEncoding() const override { return true; }
};

TEST(RecordingScriptTest, ARunEndingBeforeAPressSaysWhichPress) {
    foundation::Context::current().provide<AnimRecording::Environment>(std::make_shared<Encoding>());
    struct Case {
        double runEndsAt;
        bool startPressed;
        const char* error;
    };
    const Case cases[] = {
        {5.0, false, "the run ended before the press at 6 s that starts the recording"},
        {8.5, true, "the run ended before the press at 9.5 s that stops the recording; nothing was exported"},
    };
    zbtest::TempDir dir;
    auto& loop = foundation::RunLoop::main();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.runEndsAt);
        // The record button as the character screen has it: one press
        // starts the session recorder, the next stops it.
        RecordingScript script({6, 9.5},
                               [] {
                                   auto recording = AnimRecording::sharedRecording();
                                   if (recording->isRecording()) recording->stopRecording();
                                   else recording->startRecording();
                                   return true;
                               },
                               dir.path() / "video");
        script.start();
        loop.runFor(c.runEndsAt);
        script.finish();
        EXPECT_EQ(script.pressedStart(), c.startPressed);
        EXPECT_EQ(script.errors(), std::vector<std::string>{c.error});
        EXPECT_FALSE(script.exportDone());
        loop.runFor(5);
        EXPECT_EQ(script.errors().size(), 1u) << "no press after the run's end";
        if (AnimRecording::sharedRecording()->isRecording()) AnimRecording::sharedRecording()->stopRecording();
    }
}

}  // namespace
