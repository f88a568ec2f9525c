// The record button: the session recording it starts and stops, the 0.5 s
// loop that blinks the button and counts down to the limit, the stop at the
// limit, the answer a stop cuts short and the "VideoRecording" event.
#include <string>
#include <vector>

#include "Classes/character/MewzieSharingScreens.h"
#include "support/ScreenFixture.h"
#include "platform/services/AnalyticsService.h"

namespace {

using screentest::ScreenTest;

// Whether the device writes MPEG-4, as the recorder is told at creation.
class EncodingEnvironment : public AnimRecording::Environment {
public:
    explicit EncodingEnvironment(bool encoding) : encoding_(encoding) {}
    bool deviceSupportsVideoEncoding() const override { return encoding_; }

private:
    bool encoding_;
};

// An opener that only notes the screens it was asked to share from, and
// opens something or not as the test says.
class NotingOpener : public MewzieSharingScreens {
public:
    bool openVideoSharing(MewzieViewController& screen) override {
        asked.push_back(&screen);
        pausedWhenAsked = screen.animationsPaused();
        return opens;
    }
    bool opens = true;
    bool pausedWhenAsked = false;
    std::vector<MewzieViewController*> asked;
};

class RecordTest : public ScreenTest {
protected:
    void openWith(bool encoding) {
        foundation::Context::current().provide<AnimRecording::Environment>(
            std::make_shared<EncodingEnvironment>(encoding));
        // A stop goes on to a sharing screen, which keeps the screen paused.
        if (!foundation::Context::current().has<MewzieSharingScreens>())
            foundation::Context::current().provide<MewzieSharingScreens>(opener);
        sink = std::make_shared<services::RecordingAnalyticsSink>();
        services::AnalyticsService::shared().setSink(sink);
        openScreen();
        recording = AnimRecording::sharedRecording();
    }
    void press() { screen->recordVideoButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside); }
    // The "duration" of every "VideoRecording" event.
    std::vector<std::string> videoEvents() const {
        std::vector<std::string> out;
        for (const auto& e : sink->events())
            if (e.name == "VideoRecording") out.push_back(e.parameters.value("duration", std::string("?")));
        return out;
    }
    std::string label() const { return screen->countDownLabel()->text(); }

    std::shared_ptr<services::RecordingAnalyticsSink> sink;
    std::shared_ptr<AnimRecording> recording;
    std::shared_ptr<NotingOpener> opener = std::make_shared<NotingOpener>();
};

TEST_F(RecordTest, TheButtonStartsAndStopsTheRecordingBlinkingMeanwhile) {
    openWith(true);
    press();
    EXPECT_TRUE(recording->isRecording());
    EXPECT_TRUE(screen->isSessionRecording());
    EXPECT_TRUE(screen->hasRecordTimer());
    EXPECT_EQ(screen->recButtonAnimImageIndex(), 0) << "the first blinking image at once";
    std::vector<int> blink;
    for (int i = 0; i < 4; ++i) {
        run(0.5);
        blink.push_back(screen->recButtonAnimImageIndex());
    }
    EXPECT_EQ(blink, (std::vector<int>{1, 0, 1, 0}));
    run(10.7);  // 12.7 s recorded
    press();
    EXPECT_FALSE(recording->isRecording());
    EXPECT_FALSE(screen->hasRecordTimer());
    EXPECT_TRUE(recording->isAnimationReplay()) << "stopped: the recording can be replayed and exported";
    EXPECT_TRUE(recording->isEndTimeSet());
    EXPECT_NEAR(recording->recordingTime(), 12.7, 1e-3);
    EXPECT_FALSE(recording->imagePaths().empty());
    EXPECT_EQ(recording->addAudio(std::vector<std::int16_t>(100, 7).data(), 100), 0) << "the stopped audio is frozen";
    EXPECT_EQ(videoEvents(), (std::vector<std::string>{"10-15"}));
    EXPECT_EQ(screen->sharingRequests(), 1) << "a stop by the button goes on to sharing";
    EXPECT_EQ(screen->recordVideoButton()->backgroundImage(), ui::Image::named("RecButton1.png"));
    EXPECT_FALSE(screen->isCountDownPlateVisible());
    run(5);
    EXPECT_NEAR(recording->recordingTime(), 12.7, 1e-3) << "the clock stays stopped";
}

TEST_F(RecordTest, AStopWithNothingRecordedSendsNoEvent) {
    openWith(true);
    press();
    press();
    EXPECT_FALSE(recording->isRecording());
    EXPECT_TRUE(videoEvents().empty());
}

TEST_F(RecordTest, ATakeoverStopsWithoutSharing) {
    openWith(true);
    press();
    run(6.0);
    screen->stopRecAndPauseAnimations();
    EXPECT_FALSE(recording->isRecording());
    EXPECT_FALSE(screen->hasRecordTimer());
    EXPECT_EQ(screen->sharingRequests(), 0);
    EXPECT_EQ(videoEvents(), (std::vector<std::string>{"5-10"}));
    EXPECT_TRUE(screen->animationsPaused());
    // Not recording: the same call only pauses.
    screen->stopRecording();
    screen->stopRecAndPauseAnimations();
    EXPECT_EQ(videoEvents().size(), 1u);
}

struct LimitCase {
    bool encoding;
    int limit;
};

class RecordLimitTest : public RecordTest, public testing::WithParamInterface<LimitCase> {};

TEST_P(RecordLimitTest, TheLastNineSecondsAreCountedDownAndTheLimitStops) {
    const LimitCase c = GetParam();
    openWith(c.encoding);
    EXPECT_EQ(maxRecordingSeconds().load(), c.limit);
    const int start = c.limit - 9;
    press();
    run(start - 1.5);
    EXPECT_FALSE(screen->isCountDownPlateVisible());
    run(0.5);  // start - 1: the plate slides out, empty
    EXPECT_TRUE(screen->isCountDownPlateVisible());
    EXPECT_EQ(label(), "");
    run(0.5);
    EXPECT_EQ(label(), "10") << "rounded from 9.5";
    run(0.5);  // start
    EXPECT_EQ(label(), "9");
    run(0.5);
    run(0.5);
    EXPECT_EQ(label(), "8");
    run(0.5);
    EXPECT_NEAR(screen->countDownPlate()->frame().y(), screen->resetCountDownPosShow(), 1e-9);
    run(c.limit - start - 2.0);  // limit - 0.5
    EXPECT_TRUE(recording->isRecording());
    EXPECT_EQ(label(), "1");
    run(0.5);  // the limit
    EXPECT_FALSE(recording->isRecording());
    EXPECT_NEAR(recording->recordingTime(), c.limit, 1e-3);
    EXPECT_EQ(screen->sharingRequests(), 1) << "the limit goes on to sharing";
    EXPECT_EQ(videoEvents(), (std::vector<std::string>{std::to_string(c.limit) + "-" + std::to_string(c.limit + 5)}));
    EXPECT_EQ(label(), "");
    run(0.6);
    EXPECT_FALSE(screen->isCountDownPlateVisible()) << "the plate retracts after the stop";
    EXPECT_NEAR(screen->countDownPlate()->frame().y(), screen->resetCountDownPosHide(), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Devices, RecordLimitTest,
                         testing::Values(LimitCase{true, 45}, LimitCase{false, 30}),
                         [](const auto& info) { return info.param.encoding ? "Mpeg4" : "NoMpeg4"; });

TEST_F(RecordTest, ACountedTimeThatFallsBackKeepsThePlateOutWithTheLargerNumber) {
    openWith(true);
    press();
    run(35.0);
    EXPECT_TRUE(screen->isCountDownPlateVisible());
    recording->markListeningStart();
    run(3.0);  // listening: the counted time runs on until listening ends
    EXPECT_EQ(label(), "7");
    recording->markListeningStop();  // back to 35 s
    run(0.5);
    EXPECT_TRUE(screen->isCountDownPlateVisible());
    EXPECT_EQ(label(), "10") << "rounded from 9.5";
    EXPECT_TRUE(recording->isRecording());
}

TEST_F(RecordTest, AStopWhileTheUserSpeaksAddsTheAnswerVoiceAndTalkFrames) {
    openWith(true);
    run(1.5);  // the first yawn, then its sound plays out and listening resumes
    auto* player = screen->audioController()->player();
    for (int i = 0; i < 30 && (player->isActive() || recorder().state().suspended || recorder().state().resetPending);
         ++i) {
        speaker->playAll();
        foundation::RunLoop::main().runUntil([&] { return !player->isActive(); }, 10.0);
        hearQuiet(1);
    }
    hearQuiet(2);
    press();
    hearQuiet(3);
    hearVoice(2);
    ASSERT_EQ(current(), "listen");
    for (double amplitude : {6000, 12000, 20000, 28000, 9000, 16000, 24000, 30000}) hearVoice(1, amplitude);
    ASSERT_EQ(current(), "listen");
    const int mark = recording->startListeningAudioFrame();
    ASSERT_GT(mark, 0);
    // The listening in progress at the press does not count.
    const double atPress = recording->recordingTime() - recording->listeningTime();
    ASSERT_GT(recording->listeningTime(), 0.5);
    const std::size_t before = recording->getAnimationLayer(0, false).size();
    press();
    EXPECT_FALSE(recording->isRecording());
    const auto base = recording->getAnimationLayer(0, false);
    const int talkFrames = static_cast<int>(base.size() - before);
    for (std::size_t i = before; i < base.size(); ++i)
        EXPECT_NE(base[i].imagePath.value_or("").find("/talk/"), std::string::npos) << i;
    // At least one frame per mouth level and three more after them.
    EXPECT_GE(talkFrames, 8 + 3);
    EXPECT_NEAR(recording->recordingTime(), atPress + talkFrames * 0.1, 1e-3)
        << "each answer frame extends the stopped recording by 0.1 s";
    // The answer's voice is in the audio from the listening mark on.
    std::vector<std::int16_t> voice(44100);
    const int got = recording->readAudioFromBuffer(voice.data(), static_cast<std::uint32_t>(mark), 44100);
    ASSERT_GT(got, 0);
    double energy = 0;
    for (int i = 0; i < got; ++i) energy += double(voice[i]) * voice[i];
    EXPECT_GT(std::sqrt(energy / got), 300.0);
}

// A start that came back from a social login, until the screen clears it.
class SingleSignOnHost : public PurrvoScreenHost {
public:
    bool isSingleSignOnStart() const override { return singleSignOn; }
    void clearSingleSignOnStart() override { singleSignOn = false; }
    bool singleSignOn = true;
};

TEST_F(RecordTest, AStopOpensSharingOverThePausedScreenAndClosingItResumes) {
    openWith(true);
    press();
    run(3.0);
    screen->stopRecAndPauseAnimations();  // a takeover: no sharing
    EXPECT_TRUE(opener->asked.empty());
    screen->resumeAnimations();
    press();
    run(3.0);
    press();
    ASSERT_EQ(opener->asked.size(), 1u);
    EXPECT_EQ(opener->asked[0], screen.get());
    EXPECT_TRUE(opener->pausedWhenAsked);
    run(5.0);
    EXPECT_TRUE(screen->animationsPaused()) << "paused for as long as the sharing screen is up";
    EXPECT_TRUE(recording->isAnimationReplay()) << "the recording is kept for the sharing screen";
    screen->onSharingViewClose();
    EXPECT_FALSE(screen->animationsPaused());
}

TEST_F(RecordTest, WithNowhereToShareTheScreenCarriesOnAtOnce) {
    for (bool withOpener : {false, true}) {
        SCOPED_TRACE(withOpener ? "an opener that opens nothing" : "no opener");
        opener = std::make_shared<NotingOpener>();
        opener->opens = false;
        openWith(true);
        if (!withOpener) removeFake<MewzieSharingScreens>();
        press();
        run(2.0);
        press();
        EXPECT_EQ(opener->asked.size(), withOpener ? 1u : 0u);
        EXPECT_FALSE(screen->animationsPaused()) << "never left paused";
        closeScreen();
    }
}

// A start that came back from a social login opens the sharing screen once
// the screen is on show, and sets up its views only when sharing closes, or
// at once when there is nothing to share with.
TEST_F(RecordTest, ASingleSignOnStartOpensSharingAndPostponesTheSetUpUntilItCloses) {
    for (bool opens : {true, false}) {
        SCOPED_TRACE(opens ? "the sharing screen opens" : "nothing to share with");
        auto host = std::make_shared<SingleSignOnHost>();
        foundation::Context::current().provide<PurrvoScreenHost>(host);
        auto sharing = std::make_shared<NotingOpener>();
        sharing->opens = opens;
        foundation::Context::current().provide<MewzieSharingScreens>(sharing);
        ASSERT_NO_FATAL_FAILURE(showScreen());
        EXPECT_TRUE(sharing->asked.empty()) << "not while the view loads, off the window";
        run(0.1);
        ASSERT_EQ(sharing->asked.size(), 1u);
        EXPECT_EQ(sharing->asked[0], screen.get());
        if (opens) {
            EXPECT_FALSE(screen->animatedView()) << "the set-up waits for the sharing screen";
            EXPECT_TRUE(host->singleSignOn);
            screen->onSharingViewClose();
        }
        EXPECT_FALSE(host->singleSignOn) << "the start is handled";
        EXPECT_TRUE(screen->animatedView()) << "the views are set up now";
        EXPECT_FALSE(screen->animationsPaused());
        closeScreen();
        run(0.1);
    }
}

}  // namespace
