/*
 * Checks record permission and input availability on the shared audio session. Answers to
 * permission requests and availability reports are delivered on the main run loop, so the tests
 * run it before looking at them. Permission is settled once per session, while availability
 * follows the configured input source until a value is set over it.
 */
#include <gtest/gtest.h>

#include "platform/audio/AudioInputQueue.h"
#include "platform/audio/AudioSession.h"
#include "platform/foundation/RunLoop.h"
#include "support/ScopedAppContext.h"

namespace {

audio::InputConfig sessionSourceConfig(audio::InputSource source) {
    audio::InputConfig c;
    c.source = source;
    return c;
}

using audio::AudioSession;
using audio::RecordPermission;
using foundation::RunLoop;

class AudioSessionTest : public testing::Test {};

TEST_F(AudioSessionTest, RecordPermissionIsAskedOnceAndAnsweredOnTheMainLoop) {
    struct Case {
        bool answer;
        RecordPermission result;
    };
    for (const Case c : {Case{true, RecordPermission::Granted}, Case{false, RecordPermission::Denied}}) {
        // A decided permission cannot be asked for again, so each answer gets a session of its
        // own.
        zbtest::ScopedAppContext freshSession;
        AudioSession& s = AudioSession::shared();
        s.setRecordPermissionAnswer(c.answer);
        EXPECT_EQ(s.recordPermission(), RecordPermission::Undetermined);
        std::optional<bool> granted;
        s.requestRecordPermission([&](bool g) { granted = g; });
        EXPECT_FALSE(granted);  // not before the loop runs
        RunLoop::main().runUntilIdle();
        ASSERT_TRUE(granted);
        EXPECT_EQ(*granted, c.answer);
        EXPECT_EQ(s.recordPermission(), c.result);

        // Once decided, the answer stays whatever the configured answer says.
        s.setRecordPermissionAnswer(!c.answer);
        // Emptied so that the check below fails if the second request is never answered, instead
        // of passing on the first answer.
        granted.reset();
        s.requestRecordPermission([&](bool g) { granted = g; });
        RunLoop::main().runUntilIdle();
        EXPECT_EQ(granted, c.answer);
    }
    // Outside the loop the session is the enclosing one. Here the permission is set directly, and
    // a request must still be answered, with false.
    AudioSession::shared().setRecordPermission(RecordPermission::Denied);
    std::optional<bool> granted;
    AudioSession::shared().requestRecordPermission([&](bool g) { granted = g; });
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(granted, false);
}

TEST_F(AudioSessionTest, InputAvailabilityFollowsConfigurationAndNotifiesChanges) {
    AudioSession& s = AudioSession::shared();
    audio::setInputConfig(sessionSourceConfig(audio::InputSource::Test));
    EXPECT_TRUE(s.isInputAvailable());

    std::vector<bool> heard;
    const auto id = s.addInputAvailabilityListener([&](bool a) { heard.push_back(a); });
    s.setInputAvailable(false);
    EXPECT_FALSE(s.isInputAvailable());
    EXPECT_TRUE(heard.empty());  // delivered on the main loop
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(heard, (std::vector<bool>{false}));

    s.setInputAvailable(false);  // no change, no call
    // Dropping the set value counts as a change only because the Test source is available: false
    // becomes true, and one report follows.
    s.setInputAvailable(std::nullopt);  // back to the source: available
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(heard, (std::vector<bool>{false, true}));

    s.removeInputAvailabilityListener(id);
    // A real change, from true to false, so the count staying at 2 shows that the listener is
    // gone.
    s.setInputAvailable(false);
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(heard.size(), 2u);
}

}  // namespace
