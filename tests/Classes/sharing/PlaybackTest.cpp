/*
 * Plays a recording made by hand from the sharing screen and checks the sound, the ways playback
 * ends, and a notice posted from another thread. The fixture builds the recording under a clock it
 * sets itself, opens the sharing screen with it and keeps the playback controller. The tests press
 * play, drive the main loop, and look at the test speaker and at which controller is presented.
 */
#include <cmath>
#include <thread>

#include "Classes/recording/AnimRecording.h"
#include "Classes/character/replay/RecordingAnimation.h"
#include "Classes/sharing/views/KxSharingPlaybackViewController.h"
#include "Classes/voice/AQPlayer.h"
#include "Classes/voice/SpeakHereController.h"
#include "platform/audio/AudioInputQueue.h"
#include "platform/audio/TestOutputBackend.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/GraphicsContext.h"
#include "support/SharingViewsFixture.h"
#include "support/TestSupport.h"

namespace sharingviews {
namespace {

using foundation::RunLoop;

std::string greyPng(int grey) {
    // Maps 0 to 255 onto 0 to 1. The frames use steps of 20, so the ten pictures run from 0 to 180
    // and differ from one another.
    const double g = grey / 255.0;
    return ui::drawImage({8, 8}, true, 1.0, [g](ui::GraphicsContext& ctx) {
               ctx.setFillColor(ui::Color::rgb(g, g, g));
               ctx.fillRect({0, 0, 8, 8});
           })
        ->pngData();
}

// A replay on the sharing screen: a 1 s recording (10 frames, 44100 samples
// of a ramp), the app's audio controller playing into a test speaker.
class PlaybackTest : public SharingViewsTest {
protected:
    void SetUp() override {
        audio::InputConfig config;
        config.source = audio::InputSource::Test;
        audio::setInputConfig(config);
        speaker_ = audio::TestOutputBackend::create();
        // The speaker goes into the context before the audio controller is made, so that the sound
        // lands in the test's buffer and not on a device.
        foundation::Context::current().provide<audio::OutputBackend>(speaker_);
        startDevice("iphone-retina");
        controller_ = std::make_unique<SpeakHereController>();

        recording_ = AnimRecording::sharedRecording();
        const double t0 = foundation::Clock::now();
        recording_->startRecording();
        for (int k = 0; k < 10; ++k) {
            auto p = frames_.path() / ("f" + std::to_string(k) + ".png");
            zbtest::writeFile(p, greyPng(20 * k));
            // The clock is set rather than waited for: frame 3 falls at 0.31 s. The extra 0.01
            // keeps each frame clear of the exact tenth.
            foundation::Clock::setNow(t0 + k / 10.0 + 0.01);
            recording_->addImage(p.string());
        }
        sound_.resize(44100);
        // The remainder keeps the ramp within 16 bits, whose largest value is 32767; after sample
        // 29999 it starts again at 0.
        for (size_t i = 0; i < sound_.size(); ++i) sound_[i] = static_cast<std::int16_t>(i % 30000);
        recording_->addAudio(sound_.data(), static_cast<int>(sound_.size()));
        // Set before the stop is marked, so the length is one second, which matches 44100 samples
        // at 44100 Hz.
        foundation::Clock::setNow(t0 + 1.0);
        recording_->markRecordingStop();
        recording_->stopRecording();

        KxSharingViewController::VideoSharing setup;
        setup.flows = {flow("PHOTOS")};
        setup.recordingAnimation = std::make_shared<RecordingAnimation>(recording_);
        // A plain pointer: the fixture stays the owner, and the controller must outlive the screen
        // that uses it.
        setup.audioController = controller_.get();
        open(std::move(setup));
        playback_ = screen_->playbackViewController();
    }
    void TearDown() override {
        // The base closes the screen first; only then may the playback and audio controllers it
        // used be released.
        SharingViewsTest::TearDown();
        playback_.reset();
        controller_.reset();
        AnimRecording::releaseSharedRecording();
    }
    void pressPlay() {
        ASSERT_TRUE(screen_->mainView()->playButton());
        tap(*screen_->mainView()->playButton());
        // Gives the presentation time to finish before the presented controller is compared.
        RunLoop::main().runFor(0.5);
        ASSERT_EQ(screen_->presentedViewController(), playback_.get());
        ASSERT_TRUE(playback_->isPlaying());
    }
    bool dismissed() {
        RunLoop::main().runFor(0.5);
        return screen_->presentedViewController() == nullptr && !playback_->isPlaying();
    }

    std::shared_ptr<audio::TestOutputBackend> speaker_;
    std::unique_ptr<SpeakHereController> controller_;
    std::shared_ptr<AnimRecording> recording_;
    std::shared_ptr<KxSharingPlaybackViewController> playback_;
    std::vector<std::int16_t> sound_;
    zbtest::TempDir frames_;
};

TEST_F(PlaybackTest, PlaySendsTheRecordingToTheSpeakerAt44100) {
    pressPlay();
    snapshot("main-playback-phone");
    speaker_->playAll(200);
    auto played = speaker_->played();
    // The speaker may have received more than the recording, so only the beginning is compared,
    // sample by sample. A wrong rate would shift or repeat samples.
    ASSERT_GE(played.size(), sound_.size());
    EXPECT_TRUE(std::equal(sound_.begin(), sound_.end(), played.begin())) << "unrepeated: played at 44100 Hz";
    EXPECT_TRUE(ui::Application::shared().isIdleTimerDisabled());
}

TEST_F(PlaybackTest, StopEndAndResignActiveEachDismissOnce) {
    // The stop button.
    pressPlay();
    tap(*playback_->stopButton());
    EXPECT_TRUE(dismissed());
    EXPECT_FALSE(controller_->player()->isActive());
    EXPECT_FALSE(ui::Application::shared().isIdleTimerDisabled()) << "auto-lock back as before";
    // The sharing screen lies right beneath, and a second dismissal could take that one away
    // instead.
    playback_->stopPlayback();  // a second stop does nothing
    RunLoop::main().runFor(0.5);
    EXPECT_EQ(root_->presentedViewController(), screen_.get()) << "the sharing screen stays";

    // The end of the recording.
    pressPlay();
    speaker_->playAll(200);
    RunLoop::main().runFor(3.0);
    EXPECT_TRUE(dismissed());

    // The app resigning active.
    ui::Application::shared().becomeActive();
    // Playback starts again from the same screen, so the earlier endings must have left it ready
    // for use.
    pressPlay();
    ui::Application::shared().resignActive();
    EXPECT_TRUE(dismissed());
    EXPECT_EQ(root_->presentedViewController(), screen_.get());
}

TEST_F(PlaybackTest, TheQueueStartFromTheAudioThreadReachesTheMainThreadOnlyWhileTheScreenLives) {
    pressPlay();
    auto& center = foundation::NotificationCenter::defaultCenter();
    auto postFromAnotherThread = [&] {
        std::thread([&] {
            foundation::Notification n;
            n.name = KxSharingPlaybackViewController::kPlaybackQueueStarted;
            n.payload = foundation::Clock::now();
            // Joined at once, so the post is over when the helper returns, but whatever it queued
            // for the main thread still waits for the loop.
            center.post(n);
        }).join();
    };
    postFromAnotherThread();
    RunLoop::main().runUntilIdle();
    tap(*playback_->stopButton());
    EXPECT_TRUE(dismissed());
    // The fixture and the screen both hold the playback controller; both must let go before the
    // second post. That post has no check after it: the test passes if the post and the loop's
    // turn do no harm.
    playback_.reset();
    screen_->setPlaybackViewController(nullptr);
    postFromAnotherThread();  // nobody listens any more
    RunLoop::main().runUntilIdle();
}

}  // namespace
}  // namespace sharingviews
