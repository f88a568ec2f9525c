/*
 * Drives SpeakHereController against a test audio source and a test output backend, and checks the
 * session settings, recording, playback and the events that reach it. The fixture installs both
 * before a test builds a controller. Session events are raised on the shared AudioSession and take
 * effect when the main run loop is drained, so a test raises, calls runUntilIdle() and only then
 * checks the controller's reaction. The session, its listener and the notification center are
 * shared across the process, so controllers alive together compete for the same events.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Classes/recording/AnimRecording.h"
#include "Classes/voice/AQPlayer.h"
#include "Classes/voice/AQRecorder.h"
#include "Classes/voice/AudioSessionListener.h"
#include "Classes/voice/SpeakHereController.h"
#include "platform/audio/AudioInputQueue.h"
#include "platform/audio/AudioSession.h"
#include "platform/audio/TestOutputBackend.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "voice/VoiceSignals.h"

namespace {

using audio::AudioSession;
using audio::SessionCategory;
using foundation::RunLoop;

// Asks the controller for its state at the moment of the call, so heard lists the availability the
// delegate could see, in order, one entry per notification.
class InputWatcher : public SpeakHereControllerDelegate {
public:
    void audioInputChanged(SpeakHereController& controller) override { heard.push_back(controller.audioInputAvailable()); }
    std::vector<bool> heard;
};

class SpeakHereControllerTest : public testing::Test {
protected:
    // Runs before the test body, so a controller built there finds the test source and backend in
    // place. The fixture keeps its own pointer to the backend.
    void SetUp() override {
        audio::InputConfig config;
        config.source = audio::InputSource::Test;
        audio::setInputConfig(config);
        backend = audio::TestOutputBackend::create();
        foundation::Context::current().provide<audio::OutputBackend>(backend);
    }
    // The test's local controllers are destroyed by now. Events still queued run here instead of
    // inside the next test.
    void TearDown() override { RunLoop::main().runUntilIdle(); }

    static SessionCategory category() {
        // Starts from a value that no test expects, so a call that leaves c unwritten shows up as
        // a mismatch.
        SessionCategory c = SessionCategory::SoloAmbient;
        EXPECT_EQ(AudioSession::shared().getCategory(c), audio::kNoErr);
        return c;
    }

    // Gives the recorder's processor an answer. Playing it keeps the queue
    // running until the test plays the buffers out; an empty answer would stop
    // the queue at once, on the queue's own thread.
    static void hearAnUtterance(SpeakHereController& controller) {
        // The buffers go straight to the processor, so no recording has to run. Two quiet ones
        // come first, then five loud ones.
        SoundProcessing& p = controller.recorder()->processor();
        using voicetest::kBuffer;
        const auto quiet = voicetest::noise(kBuffer, 60);
        p.processBuffer(quiet.data(), kBuffer);
        p.processBuffer(quiet.data(), kBuffer);
        for (int i = 0; i < 5; ++i) {
            // The last argument moves on by one buffer each round, from 0 to 4 * kBuffer, so the
            // five pieces follow one another instead of repeating the first.
            const auto loud = voicetest::voice(kBuffer, 300.0, 12000, static_cast<long>(i) * kBuffer);
            p.processBuffer(loud.data(), kBuffer);
        }
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_GT(p.outputLength(), 0);
    }

    std::shared_ptr<audio::TestOutputBackend> backend;
};

// Everything up to the sample rate calls is the work of the constructor alone; the test asks for
// no setup itself.
TEST_F(SpeakHereControllerTest, SetsUpTheSessionForPlayAndRecordOnTheLoudspeaker) {
    SpeakHereController controller;
    ASSERT_TRUE(controller.recorder());
    ASSERT_TRUE(controller.player());
    // The player must point at the controller's own recorder, since playback takes its sound from
    // there.
    EXPECT_EQ(controller.player()->recorder(), controller.recorder());
    EXPECT_EQ(controller.player()->dataFormat().sampleRate, 44100.0);
    EXPECT_EQ(category(), SessionCategory::PlayAndRecord);
    EXPECT_EQ(AudioSession::shared().overrideCategoryDefaultToSpeaker(), 1u);
    EXPECT_EQ(AudioSession::shared().preferredHardwareSampleRate(), 44100.0);
    EXPECT_TRUE(AudioSession::shared().isActive());
    EXPECT_TRUE(controller.audioInputAvailable());
    // The constructor also makes the controller the delegate of the shared listener, which is how
    // session events find it.
    EXPECT_EQ(AudioSessionListener::sharedListener().delegate(), &controller);
    EXPECT_EQ(AudioSessionListener::getAudioRoute(), "SpeakerAndMicrophone");

    controller.setPreferredSampleRate(22050.0);
    // Goes back to 44100, the rate the constructor asked for, and not to the 22050 set just
    // before.
    controller.resetPreferredSampleRate();
    EXPECT_EQ(AudioSession::shared().preferredHardwareSampleRate(), 44100.0);
}

TEST_F(SpeakHereControllerTest, WithoutInputTheCategoryIsMediaPlayback) {
    // The input is taken away and the loop drained before the controller exists, so the
    // constructor itself must choose the category.
    AudioSession::shared().setInputAvailable(false);
    RunLoop::main().runUntilIdle();
    SpeakHereController controller;
    EXPECT_FALSE(controller.audioInputAvailable());
    EXPECT_EQ(category(), SessionCategory::MediaPlayback);
    // The argument overrides the availability check: the category changes although there is still
    // no input.
    controller.setCorrectSessionType(true);  // forced
    EXPECT_EQ(category(), SessionCategory::PlayAndRecord);
}

TEST_F(SpeakHereControllerTest, LongerSilenceChangesTheLiveProcessor) {
    SpeakHereController controller;
    // The reference is taken once and read after each change, so the setter has to alter this very
    // processor. A new one in its place would leave the old limit of 5 here.
    SoundProcessing& processor = controller.recorder()->processor();
    EXPECT_EQ(processor.silenceLimit(), 5);
    controller.setLongerSilence(true);
    EXPECT_EQ(processor.silenceLimit(), 30);
    controller.setLongerSilence(false);
    EXPECT_EQ(processor.silenceLimit(), 5);
}

// The same call starts and stops: the first record() runs the recorder on the named file, the
// second ends it.
TEST_F(SpeakHereControllerTest, RecordIsAToggle) {
    SpeakHereController controller;
    controller.record();
    EXPECT_TRUE(controller.recorder()->isRunning);
    EXPECT_EQ(controller.recorder()->filePath(), SpeakHereController::dataFilePath("recordedFile.caf"));
    controller.record();
    EXPECT_FALSE(controller.recorder()->isRunning);
}

// Each case begins and ends one interruption. Recording may resume at the end only if the
// interruption was what stopped it, or simply go on if it was started again in between.
TEST_F(SpeakHereControllerTest, InterruptionRestartsRecordingOnlyIfItStoppedIt) {
    struct Case {
        const char* name;
        bool recordingAtBegin;
        bool restartedDuring;
        bool runningAfterEnd;
    };
    const Case cases[] = {
        {"stopped by the interruption", true, false, true},
        {"not recording", false, false, false},
        {"restarted meanwhile", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new controller for each case, so no interruption flag carries over from the one
        // before.
        SpeakHereController controller;
        if (c.recordingAtBegin)
            controller.record();
        AudioSession::shared().raiseInterruption(audio::kInterruptionBegin);
        RunLoop::main().runUntilIdle();
        EXPECT_FALSE(controller.recorder()->isRunning);
        // The flag remembers whether there was a recording to stop; in the second case there was
        // none, so nothing may start at the end.
        EXPECT_EQ(controller.recordingWasInterrupted(), c.recordingAtBegin);
        // The user records again before the interruption is over. As record() is a toggle, calling
        // it blindly at the end would stop this recording, and the case expects it to keep
        // running.
        if (c.restartedDuring)
            controller.record();
        AudioSession::shared().raiseInterruption(audio::kInterruptionEnd);
        RunLoop::main().runUntilIdle();
        EXPECT_EQ(controller.recorder()->isRunning.load(), c.runningAfterEnd);
        // The end clears the flag in all three cases, whether or not it restarted anything.
        EXPECT_FALSE(controller.recordingWasInterrupted());
        // Not record() here: in the case that never recorded, the toggle would start a recording.
        controller.stopRecord();
    }
}

TEST_F(SpeakHereControllerTest, InterruptionsReachOnlyTheActiveController) {
    SpeakHereController controller;
    controller.record();
    // The session itself stays active after this call; what the controller gives up is its claim
    // to the session's events.
    controller.activateAudioSession(false, false);  // paused: nobody owns the session
    EXPECT_TRUE(AudioSession::shared().isActive());
    AudioSession::shared().raiseInterruption(audio::kInterruptionBegin);
    RunLoop::main().runUntilIdle();
    // Still running, so the interruption did not reach the controller although it was recording.
    EXPECT_TRUE(controller.recorder()->isRunning);
    controller.stopRecord();
}

TEST_F(SpeakHereControllerTest, InterruptionStopsPlaybackWithoutResumingIt) {
    SpeakHereController controller;
    std::vector<std::string> notes;
    std::vector<foundation::ObserverToken> tokens;
    for (const char* name : {"playbackQueueStopped", "kxAudioSessionBeginInterruption", "playbackQueueResumed"})
        tokens.push_back(foundation::NotificationCenter::defaultCenter().addObserver(
            name, nullptr, [&](const foundation::Notification& n) {
                // The observers accept any sender. The two playback notes count only when they
                // come from this controller, while the interruption note counts from whoever posts
                // it.
                if (n.object == &controller || n.name == "kxAudioSessionBeginInterruption")
                    notes.push_back(n.name);
            }));
    // Must come before the player is set up, because the player is filled from what the processor
    // put out.
    hearAnUtterance(controller);
    controller.setupPlayerWithRecordBuffer();
    controller.play();
    EXPECT_TRUE(controller.player()->isActive());
    AudioSession::shared().raiseInterruption(audio::kInterruptionBegin);
    RunLoop::main().runUntilIdle();
    EXPECT_FALSE(controller.player()->isActive());
    EXPECT_TRUE(controller.playbackWasInterrupted());
    // Unlike recording, playback stays stopped. The end only clears the flag, and no second
    // playbackQueueResumed appears in the notes.
    AudioSession::shared().raiseInterruption(audio::kInterruptionEnd);
    RunLoop::main().runUntilIdle();
    EXPECT_FALSE(controller.playbackWasInterrupted());
    EXPECT_FALSE(controller.player()->isActive());
    // The order matters too: play() posts the first note, then the queue reports its stop before
    // the interruption is announced.
    EXPECT_EQ(notes, (std::vector<std::string>{"playbackQueueResumed", "playbackQueueStopped",
                                               "kxAudioSessionBeginInterruption"}));
}

TEST_F(SpeakHereControllerTest, PlayIsAToggle) {
    SpeakHereController controller;
    int resumed = 0;
    // Here the center filters by sender, so only this controller's notes are counted.
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        "playbackQueueResumed", &controller, [&](const foundation::Notification&) { ++resumed; });
    hearAnUtterance(controller);
    controller.setupPlayerWithRecordBuffer();
    // Gives up the session on purpose, so the checks after play() show that play() itself
    // activates it and makes the controller the listener's delegate again.
    controller.activateAudioSession(false);
    controller.play();
    EXPECT_TRUE(controller.player()->isActive());
    EXPECT_TRUE(AudioSession::shared().isActive());  // play takes the session back
    EXPECT_EQ(AudioSessionListener::sharedListener().delegate(), &controller);
    controller.play();
    EXPECT_FALSE(controller.player()->isActive());
    EXPECT_FALSE(controller.player()->ready());  // disposed
    // Only the starting call posts the note; the one that stops playback adds none.
    EXPECT_EQ(resumed, 1);
}

TEST_F(SpeakHereControllerTest, LosingTheInputSwitchesToMediaPlayback) {
    auto watcher = std::make_shared<InputWatcher>();
    SpeakHereController controller;
    // Set after construction, so the watcher hears just the two changes below: false, then true.
    controller.setDelegate(watcher);
    ASSERT_EQ(category(), SessionCategory::PlayAndRecord);

    AudioSession::shared().setInputAvailable(false);
    RunLoop::main().runUntilIdle();
    EXPECT_FALSE(controller.audioInputAvailable());
    EXPECT_EQ(category(), SessionCategory::MediaPlayback);

    AudioSession::shared().setInputAvailable(true);  // a headset with a microphone
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(controller.audioInputAvailable());
    EXPECT_EQ(category(), SessionCategory::PlayAndRecord);
    EXPECT_EQ(watcher->heard, (std::vector<bool>{false, true}));
}

TEST_F(SpeakHereControllerTest, RouteChangesTakeOutputBackToTheLoudspeaker) {
    SpeakHereController controller;
    AudioSession::shared().raiseRouteChange(audio::RouteChangeReason::NewDeviceAvailable);
    // Checked before the loop runs: the route change has dropped the override at once, and the
    // controller puts it back only when its event is delivered.
    EXPECT_EQ(AudioSession::shared().overrideCategoryDefaultToSpeaker(), 0u);
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(AudioSession::shared().overrideCategoryDefaultToSpeaker(), 1u);
}

// Two controllers live side by side and the newer one gets the events. When it is destroyed the
// older one takes over, and after that one nobody does.
TEST_F(SpeakHereControllerTest, ASecondControllerAddsNoSecondPairOfListeners) {
    auto first = std::make_shared<InputWatcher>();
    auto second = std::make_shared<InputWatcher>();
    auto one = std::make_unique<SpeakHereController>();
    one->setDelegate(first);
    auto two = std::make_unique<SpeakHereController>();
    two->setDelegate(second);
    EXPECT_EQ(category(), SessionCategory::PlayAndRecord);
    EXPECT_EQ(AudioSession::shared().preferredHardwareSampleRate(), 44100.0);

    AudioSession::shared().setInputAvailable(false);
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(first->heard.empty());
    // Exactly one entry: a second pair of listeners would have reported the same change twice.
    EXPECT_EQ(second->heard, std::vector<bool>{false});

    // The session's listeners outlive the controller that set them up and
    // never reach a destroyed one: the older controller still alive takes
    // over the input, route and interruption events.
    one->record();
    // The older controller is recording by now, so the interruption below has something to stop.
    two.reset();
    EXPECT_EQ(AudioSessionListener::sharedListener().delegate(), one.get());
    AudioSession::shared().setInputAvailable(true);
    AudioSession::shared().raiseRouteChange(audio::RouteChangeReason::OldDeviceUnavailable);
    AudioSession::shared().raiseInterruption(audio::kInterruptionBegin);
    // All three events are delivered in this one drain, after the newer controller is gone.
    RunLoop::main().runUntilIdle();
    // The test holds the watcher itself, so it can still be asked after its controller was
    // destroyed.
    EXPECT_EQ(second->heard.size(), 1u);
    // Holds only the return of the input; the earlier loss went to the newer controller alone.
    EXPECT_EQ(first->heard, std::vector<bool>{true});
    EXPECT_FALSE(one->recorder()->isRunning) << "the interruption reached the older controller";
    EXPECT_TRUE(one->recordingWasInterrupted());

    // With no controller left nothing is reached.
    one.reset();
    EXPECT_EQ(AudioSessionListener::sharedListener().delegate(), nullptr);
    AudioSession::shared().setInputAvailable(false);
    AudioSession::shared().raiseInterruption(audio::kInterruptionEnd);
    RunLoop::main().runUntilIdle();
    // Still the one entry from before, so the loss of the input was reported to nobody.
    EXPECT_EQ(first->heard.size(), 1u);
}

// This variant sets up the session but has neither recorder nor player.
TEST_F(SpeakHereControllerTest, OnlyTheSession) {
    auto controller = SpeakHereController::initOnlyAudioSession();
    EXPECT_FALSE(controller->recorder());
    EXPECT_FALSE(controller->player());
    EXPECT_EQ(category(), SessionCategory::PlayAndRecord);
    // There is nothing to check after these calls: each must cope with the missing recorder and
    // player, and the test passes by getting through them.
    controller->record();
    controller->play();
    controller->setLongerSilence(true);
    AudioSession::shared().raiseInterruption(audio::kInterruptionBegin);
    AudioSession::shared().raiseInterruption(audio::kInterruptionEnd);
    RunLoop::main().runUntilIdle();
}

}  // namespace
