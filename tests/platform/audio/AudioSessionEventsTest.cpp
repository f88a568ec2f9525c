/*
 * Drives the shared audio session through interruptions, route changes and changes of input
 * availability, and checks what its listeners hear. The session's state changes as soon as an
 * event is raised, but listeners are called only when the main run loop runs, so the tests raise,
 * look at the state, call runUntilIdle and then compare what was collected. Every test needs a
 * session that is not yet initialized, because a second initialize is refused. The input source is
 * set to Test before a session is used.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/audio/AudioInputQueue.h"
#include "platform/audio/AudioSession.h"
#include "platform/foundation/RunLoop.h"
#include "support/ScopedAppContext.h"

namespace {

using audio::AudioSession;
using audio::RouteChangeReason;
using audio::SessionCategory;
using audio::SessionProperty;
using foundation::RunLoop;

class AudioSessionEventsTest : public testing::Test {
protected:
    void SetUp() override { useTestInput(); }
    // The pumped input: a session of the device's would start its watch of
    // the devices, which keeps SDL's audio system up, on the driver of the
    // moment, for the rest of the process.
    static void useTestInput() {
        audio::InputConfig config;
        config.source = audio::InputSource::Test;
        audio::setInputConfig(config);
    }
    // Looked up on each call instead of being kept in a field: the last test puts a new app
    // context, and with it another session, in place for part of its run.
    AudioSession& session() { return AudioSession::shared(); }
};

TEST_F(AudioSessionEventsTest, SetUpOnceAndNothingBeforeIt) {
    SessionCategory category;
    // Starts at a value that is neither 0 nor 1, so the later check for 1 can pass only if
    // getInputAvailable wrote to it.
    std::uint32_t available = 7;
    std::string route;
    EXPECT_EQ(session().getCategory(category), audio::kErrSessionNotInitialized);
    EXPECT_EQ(session().setCategory(SessionCategory::PlayAndRecord), audio::kErrSessionNotInitialized);
    EXPECT_EQ(session().getInputAvailable(available), audio::kErrSessionNotInitialized);
    EXPECT_EQ(session().getAudioRoute(route), audio::kErrSessionNotInitialized);
    EXPECT_EQ(session().addPropertyListener(SessionProperty::AudioRouteChange, [](auto, const auto&) {}),
              audio::kErrSessionNotInitialized);

    std::vector<std::string> heard;
    ASSERT_EQ(session().initialize([&](std::uint32_t s) { heard.push_back("first " + std::to_string(s)); }),
              audio::kNoErr);
    // The refused call must also leave the first listener in place. The list compared at the end
    // would show "second" entries if it had been replaced or joined.
    EXPECT_EQ(session().initialize([&](std::uint32_t s) { heard.push_back("second " + std::to_string(s)); }),
              audio::kErrSessionAlreadyInitialized);
    ASSERT_EQ(session().getCategory(category), audio::kNoErr);
    EXPECT_EQ(category, SessionCategory::SoloAmbient);
    ASSERT_EQ(session().getInputAvailable(available), audio::kNoErr);
    EXPECT_EQ(available, 1u);

    EXPECT_EQ(session().setPreferredHardwareSampleRate(0.0), audio::kErrParam);
    EXPECT_EQ(session().setPreferredHardwareSampleRate(44100.0), audio::kNoErr);
    EXPECT_EQ(session().preferredHardwareSampleRate(), 44100.0);

    // Interruptions reach the first listener, on the main loop; a beginning
    // deactivates the session.
    ASSERT_EQ(session().setActive(true), audio::kNoErr);
    session().raiseInterruption(audio::kInterruptionBegin);
    EXPECT_TRUE(heard.empty());
    // Checked before the loop has run: the deactivation does not wait for the listener to be told.
    EXPECT_FALSE(session().isActive());
    session().raiseInterruption(audio::kInterruptionEnd);
    RunLoop::main().runUntilIdle();
    // Both events were waiting when the loop ran, so this checks their order too: the beginning
    // arrives as 1, then the end as 0.
    EXPECT_EQ(heard, (std::vector<std::string>{"first 1", "first 0"}));
}

TEST_F(AudioSessionEventsTest, RouteNames) {
    ASSERT_EQ(session().initialize(nullptr), audio::kNoErr);
    struct Case {
        SessionCategory category;
        std::uint32_t speaker;
        bool input;
        const char* route;
    };
    // With PlayAndRecord the speaker override chooses between Speaker and Receiver, and available
    // input adds "AndMicrophone". The last two rows show categories that name one side only:
    // playback leaves out the microphone although input is available, and goes to the speaker
    // without the override.
    const Case cases[] = {
        {SessionCategory::PlayAndRecord, 1, true, "SpeakerAndMicrophone"},
        {SessionCategory::PlayAndRecord, 0, true, "ReceiverAndMicrophone"},
        {SessionCategory::PlayAndRecord, 1, false, "Speaker"},
        {SessionCategory::PlayAndRecord, 0, false, "Receiver"},
        {SessionCategory::MediaPlayback, 0, true, "Speaker"},
        {SessionCategory::RecordAudio, 0, true, "Microphone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.route);
        // One session serves all rows, so all three settings are made each time; one left out
        // would carry over from the row before.
        session().setCategory(c.category);
        session().setOverrideCategoryDefaultToSpeaker(c.speaker);
        session().setInputAvailable(c.input);
        std::string route;
        ASSERT_EQ(session().getAudioRoute(route), audio::kNoErr);
        EXPECT_EQ(route, c.route);
    }
}

TEST_F(AudioSessionEventsTest, RouteChangesAndInputAvailabilityReachThePropertyListeners) {
    ASSERT_EQ(session().initialize(nullptr), audio::kNoErr);
    std::vector<nlohmann::json> routes, inputs;
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(session().addPropertyListener(SessionProperty::AudioRouteChange,
                                                [&](SessionProperty, const nlohmann::json& v) { routes.push_back(v); }),
                  audio::kNoErr);
    ASSERT_EQ(session().addPropertyListener(SessionProperty::AudioInputAvailable,
                                            [&](SessionProperty, const nlohmann::json& v) { inputs.push_back(v); }),
              audio::kNoErr);
    // These two setters queue no route report of their own: the listeners are already registered,
    // yet after the loop runs there are exactly two entries, one event heard by two listeners.
    session().setCategory(SessionCategory::PlayAndRecord);
    session().setOverrideCategoryDefaultToSpeaker(1);

    // A device coming or going ends the speaker override; the old route is
    // reported with the reason.
    session().raiseRouteChange(RouteChangeReason::OldDeviceUnavailable);
    EXPECT_EQ(session().overrideCategoryDefaultToSpeaker(), 0u);
    EXPECT_TRUE(routes.empty());
    RunLoop::main().runUntilIdle();
    ASSERT_EQ(routes.size(), 2u);  // both listeners
    EXPECT_EQ(routes[0]["OutputDeviceDidChange_Reason"], 2);
    // By the time this is delivered the override is already 0, which would make the route
    // "ReceiverAndMicrophone". The old route therefore has to be taken before the override is
    // cleared, not at delivery.
    EXPECT_EQ(routes[0]["OutputDeviceDidChange_OldRoute"], "SpeakerAndMicrophone");

    session().setOverrideCategoryDefaultToSpeaker(1);
    // A change of category is no device change, so the override set just above survives it.
    session().raiseRouteChange(RouteChangeReason::CategoryChange);
    EXPECT_EQ(session().overrideCategoryDefaultToSpeaker(), 1u);

    session().setInputAvailable(false);
    session().setInputAvailable(false);  // no change, no report
    session().setInputAvailable(true);
    RunLoop::main().runUntilIdle();
    // Three calls give two reports. The values are JSON numbers; a JSON true or false would not
    // compare equal to them.
    EXPECT_EQ(inputs, (std::vector<nlohmann::json>{0, 1}));

    // A device change of the back end: availability is unchanged for this
    // source, the route changes.
    routes.clear();
    session().audioDevicesChanged(true, true);
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(inputs.size(), 2u);
    ASSERT_EQ(routes.size(), 2u);
    EXPECT_EQ(routes[0]["OutputDeviceDidChange_Reason"], 1);
}

TEST_F(AudioSessionEventsTest, EventsInFlightDieWithTheirSession) {
    // Lives outside the block because the callbacks hold a reference to it, and it is read after
    // their session has ended.
    int heard = 0;
    {
        zbtest::ScopedAppContext launch;  // the session of this app context ends with it
        // SetUp ran before this app context was made, so the source is chosen again inside it.
        useTestInput();
        ASSERT_EQ(session().initialize([&](std::uint32_t) { ++heard; }), audio::kNoErr);
        ASSERT_EQ(session().addPropertyListener(SessionProperty::AudioRouteChange,
                                                [&](SessionProperty, const nlohmann::json&) { ++heard; }),
                  audio::kNoErr);
        // The loop is not run inside the block, so both events are still undelivered when the
        // session ends.
        session().raiseInterruption(audio::kInterruptionBegin);
        session().raiseRouteChange(RouteChangeReason::NewDeviceAvailable);
    }
    // Anything left over from the ended session would be delivered here and raise the count.
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(heard, 0);
    EXPECT_FALSE(session().isInitialized());
}

}  // namespace
