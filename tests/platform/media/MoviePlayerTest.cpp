#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "platform/audio/TestOutputBackend.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/MoviePlayer.h"
#include "platform/ui/ImageView.h"
#include "support/GeneratedClip.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using media::MoviePlayer;

constexpr int kFps = 10;
constexpr int kFrames = 20;  // 2 s
constexpr int kWidth = 64;
constexpr int kHeight = 48;

int levelOf(int frame) { return zbtest::clipLevel(frame); }

class MoviePlayerTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        clipDir = new zbtest::TempDir();
        zbtest::writeClip(clip(), kFrames, kFps, kWidth, kHeight);
    }
    static void TearDownTestSuite() {
        delete clipDir;
        clipDir = nullptr;
    }
    static fs::path clip() { return clipDir->path() / "clip.mp4"; }

    void SetUp() override {
        auto& center = foundation::NotificationCenter::defaultCenter();
        tokens.push_back(center.addObserver(MoviePlayer::kPlaybackDidFinishNotification, nullptr,
                                            [this](const foundation::Notification& n) {
                                                finishes.push_back(n.userInfo[MoviePlayer::kFinishReasonKey]);
                                            }));
        tokens.push_back(center.addObserver(MoviePlayer::kPlaybackStateDidChangeNotification, nullptr,
                                            [this](const foundation::Notification&) { ++stateChanges; }));
    }
    std::unique_ptr<MoviePlayer> player(const fs::path& file = clip()) {
        auto p = std::make_unique<MoviePlayer>(file, backend);
        p->setShouldAutoplay(false);
        return p;
    }
    static int shownLevel(const MoviePlayer& p) {
        auto image = p.view()->image();
        return image ? static_cast<int>(std::lround(image->pixelAt(kWidth / 2, kHeight / 2).g * 255)) : -1;
    }

    static zbtest::TempDir* clipDir;
    std::shared_ptr<audio::TestOutputBackend> backend = audio::TestOutputBackend::create();
    std::vector<foundation::ObserverToken> tokens;
    std::vector<int> finishes;
    int stateChanges = 0;
};
zbtest::TempDir* MoviePlayerTest::clipDir = nullptr;

TEST_F(MoviePlayerTest, EachFrameShowsFromItsPresentationTimeOnTheLoopsClock) {
    auto& loop = foundation::RunLoop::main();
    auto p = player();
    p->prepareToPlay();
    EXPECT_EQ(p->playbackState(), MoviePlayer::PlaybackState::Stopped) << "no autoplay";
    p->play();
    EXPECT_EQ(p->shownFrameTime(), 0.0);
    for (int frame : {1, 3, 7, 12, 19}) {
        loop.runFor(frame / static_cast<double>(kFps) + 0.05 - p->currentPlaybackTime());
        EXPECT_NEAR(p->shownFrameTime(), frame / static_cast<double>(kFps), 1e-6) << frame;
        EXPECT_NEAR(shownLevel(*p), levelOf(frame), 4) << frame;
    }
    EXPECT_TRUE(finishes.empty());
    loop.runFor(0.2);
    EXPECT_EQ(finishes, std::vector<int>{MoviePlayer::kFinishedPlaybackEnded});
    EXPECT_EQ(p->playbackState(), MoviePlayer::PlaybackState::Stopped);
    EXPECT_EQ(p->framesShown(), kFrames);
    EXPECT_EQ(p->view()->contentMode(), ui::ContentMode::ScaleAspectFit);
}

TEST_F(MoviePlayerTest, TheSoundReachesTheOutputQueueInThePlaybackFormat) {
    auto p = player();
    p->play();
    foundation::RunLoop::main().runFor(1.0);
    auto queue = backend->currentQueue();
    ASSERT_TRUE(queue);
    EXPECT_EQ(queue->format(), audio::linearPCM(44100, 1));
    auto samples = backend->playFrames(44100);
    int crossings = 0;
    double energy = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
        if ((samples[i - 1] < 0) != (samples[i] < 0)) ++crossings;
        energy += static_cast<double>(samples[i]) * samples[i];
    }
    const double rms = std::sqrt(energy / samples.size());
    EXPECT_GT(rms, 0.2 * 32767 * 0.5) << "most of the second holds the tone";
    EXPECT_NEAR(crossings, 2 * 440 * 0.95, 2 * 440 * 0.3) << "a 440 Hz tone";
}

TEST_F(MoviePlayerTest, RepeatOnePlaysAgainWithoutFinishing) {
    auto& loop = foundation::RunLoop::main();
    auto p = player();
    p->setRepeatMode(MoviePlayer::RepeatMode::One);
    p->play();
    loop.runFor(2.55);
    EXPECT_TRUE(finishes.empty());
    EXPECT_EQ(p->playbackState(), MoviePlayer::PlaybackState::Playing);
    EXPECT_LT(p->shownFrameTime(), 1.0) << "back at the start";
    EXPECT_GT(p->framesShown(), kFrames);
}

TEST_F(MoviePlayerTest, PauseHoldsTheFrameAndPlayGoesOnFromThere) {
    auto& loop = foundation::RunLoop::main();
    auto p = player();
    p->play();
    loop.runFor(0.55);
    p->pause();
    const auto shown = p->framesShown();
    loop.runFor(3.0);
    EXPECT_EQ(p->framesShown(), shown);
    EXPECT_EQ(p->playbackState(), MoviePlayer::PlaybackState::Paused);
    EXPECT_NEAR(p->currentPlaybackTime(), 0.55, 1e-6);
    p->play();
    loop.runFor(0.1);
    EXPECT_NEAR(p->shownFrameTime(), 0.6, 1e-6);
    p->stop();
    EXPECT_EQ(p->playbackState(), MoviePlayer::PlaybackState::Stopped);
    EXPECT_EQ(p->currentPlaybackTime(), 0.0);
    p->play();
    EXPECT_EQ(p->shownFrameTime(), 0.0) << "stop went back to the start";
}

TEST_F(MoviePlayerTest, AnUnreadableFileEndsStoppedWithAnError) {
    zbtest::TempDir dir;
    zbtest::writeFile(dir.path() / "broken.mp4", "not a video");
    for (const fs::path& file : {dir.path() / "missing.mp4", dir.path() / "broken.mp4"}) {
        finishes.clear();
        auto p = player(file);
        p->play();
        foundation::RunLoop::main().runUntilIdle();
        ASSERT_TRUE(p->error()) << file;
        EXPECT_EQ(p->error()->code, MoviePlayer::kErrorUnreadable);
        EXPECT_EQ(p->playbackState(), MoviePlayer::PlaybackState::Stopped);
        EXPECT_EQ(finishes, std::vector<int>{MoviePlayer::kFinishedPlaybackError});
    }
    EXPECT_EQ(stateChanges, 2);
}

}  // namespace
