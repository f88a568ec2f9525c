#pragma once

// The character screen as the app shows it: the app started in the test
// (zbtest::StartedApp), its main screen built by the application delegate
// and shown at the root of the delegate's navigation controller, on a small
// frame store of the test's own (tiny JPEG frames whose grey level tells the
// frame), a touch-zone file of the test's own, the test microphone (pumped
// 0.1 s at a time) and the test speaker (played when the test says so), on
// the manual clock. What the test installs in its own context before the
// screen opens stands in for the app's own.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes/app/ZibboApp.h"
#include "Classes/character/MewzieViewController.h"
#include "Classes/character/MewzieSharingScreens.h"
#include "Classes/character/PurrvoChildModeUi.h"
#include "Classes/character/PurrvoPromoSurfaces.h"
#include "Classes/character/PurrvoScreenHost.h"
#include "Classes/character/ReplayAnimationMaker.h"
#include "Classes/sharing/facebook/KxFacebookSsoManager.h"
#include "KxMarketing/Analytics/KxAnalitics.h"
#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/Grid/KxAppsGridDisplay.h"
#include "KxMarketing/GridWeb/KxAppsGridUtils.h"
#include "Classes/character/SoundAnimation.h"
#include "Classes/recording/AnimRecording.h"
#include "Classes/voice/AQPlayer.h"
#include "Classes/voice/AQRecorder.h"
#include "KxMarketing/Gallery/KxMediaGalleryHelper.h"
#include "KxMarketing/UI/KxUINavigationController.h"
#include "KxMarketing/Utils/KxChildMode.h"
#include "Classes/character/AnimationFixture.h"
#include "platform/audio/AudioInputQueue.h"
#include "platform/audio/AudioSession.h"
#include "platform/audio/TestOutputBackend.h"
#include "platform/audio/WavFile.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Window.h"
#include "support/ChildModeSwitch.h"
#include "support/StartedApp.h"
#include "support/TestSupport.h"
#include "VoiceSignals.h"

namespace screentest {

// Frame counts of the folders the screen loads.
struct Folder {
    const char* name;
    int frames;
};
inline const std::vector<Folder>& folders() {
    static const std::vector<Folder> f = {
        {"talk", 16},  {"listen", 1},     {"yawn", 12},         {"sneeze", 10}, {"blink", 3},
        {"knockout", 80}, {"stomach", 8}, {"foot-right", 8},    {"foot-left", 8}, {"drink", 60},
        {"happy-simple", 10}, {"angry-tail", 12}, {"happy", 10}, {"pie", 16},   {"eat", 16},
        {"cymbal", 12}, {"fart", 12},     {"scratch", 30},      {"video_ending", 1}};
    return f;
}

// Zones of the test's touch-zone file, phone points.
inline const char* kZonesJson = R"({
  "phone": {"head": [100, 20, 120, 100], "stomach": [110, 200, 100, 100],
            "leftLeg": [100, 400, 50, 40], "rightLeg": [170, 400, 50, 40], "tail": [230, 250, 30, 100]},
  "tablet": {"head": [190, 70, 388, 330], "stomach": [250, 560, 268, 290],
             "leftLeg": [215, 890, 168, 110], "rightLeg": [385, 890, 168, 110], "tail": [590, 560, 110, 320]}
})";

// A current gallery in the cache, with a badge not seen yet: the gallery
// helper has nothing to fetch and is ready as soon as it checks.
inline void cacheCurrentGallery() {
    auto& defaults = foundation::UserDefaults::standard();
    defaults.setString("NEW", KxMediaGalleryHelper::kBadgeKey);
    defaults.setString("77", KxMediaGalleryHelper::kBadgeTimestampKey);
    zbtest::writeFile(KxMediaGalleryHelper::getCachedIndexPath(), "<html>list</html>");
    zbtest::writeFile(KxMediaGalleryHelper::getCachedJSON(), "{}");
    defaults.setString("", KxMediaGalleryHelper::kContainerVersionKey);
    defaults.setDouble(foundation::Clock::now(), KxMediaGalleryHelper::kContentTimestampKey);
    KxMediaGalleryHelper::sharedGalleryHelper().setForceUpdateContent(false);
}

// The kinds of fakes the screen tests install: one the test's own context
// holds when the app starts replaces the app's own.
template <class... I>
void preferOwn(foundation::Context& app, const foundation::Context& own) {
    const auto names = own.slotNames();
    auto filled = [&names](const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    ((filled(foundation::Context::nameOf<I>()) ? app.remove<I>() : void()), ...);
}
// The app's fakes for a screen test whose own context is `own`: the test
// microphone, and the fakes `own` holds.
inline std::function<void(foundation::Context&)> testFakes(const foundation::Context& own) {
    return [&own](foundation::Context& app) {
        audio::InputConfig config;
        config.source = audio::InputSource::Test;
        audio::setInputConfig(config);
        preferOwn<audio::OutputBackend, KxChildMode, PurrvoScreenHost, PurrvoChildModeUi, PurrvoPromoSurfaces,
                  ReplayAnimationMaker, AnimRecording::Environment, MewzieSharingScreens, KxAppsGridDisplay,
                  KxAppsGridUtils::Hooks, KxAppsGrid::AnalyticsHook, KxFacebookSsoManager, KxAnalitics>(app, own);
    };
}

class ScreenTest : public testing::Test {
protected:
    void SetUp() override {
        testContext = &foundation::Context::current();
        SoundAnimation::setAnimationsBasePathOverride(frames.path().string());
        for (const auto& f : folders()) makeFolder(f.name, f.frames);
        zbtest::writeFile(resources.path() / MewzieViewController::kTouchZonesFile, kZonesJson);
        foundation::AppHome::setResources(resources.path());
        audio::InputConfig config;
        config.source = audio::InputSource::Test;
        audio::setInputConfig(config);
        speaker = audio::TestOutputBackend::create();
        foundation::Context::current().provide<audio::OutputBackend>(speaker);
        foundation::Context::current().provide<KxChildMode>(childMode);
        // The first-start child-mode question has its own tests.
        foundation::UserDefaults::standard().setBool(true, PurrvoViewController::kDidAskForChildModeKey);
    }
    void TearDown() override {
        closeScreen();
        foundation::RunLoop::main().runUntilIdle();
        if (app) {
            endApp();
            foundation::RunLoop::main().runUntilIdle();
        }
    }

    void makeFolder(const std::string& name, int count) {
        const auto dir = std::filesystem::path(SoundAnimation::getAnimationsFolderFullPath()) / name;
        std::filesystem::create_directories(dir);
        for (int k = 0; k < count; ++k) {
            char file[32];
            std::snprintf(file, sizeof file, "%04d.jpg", k);
            zbtest::writeFile(dir / file, zbtest::greyJpeg(zbtest::greyOfFrame(k)));
        }
    }

    // A sound of the storage folder "Sounds": `seconds` of a quiet tone at 22050 Hz.
    void makeSound(const std::string& name, double seconds) {
        const auto path = std::filesystem::path(SoundAnimation::getSoundPath(name));
        std::filesystem::create_directories(path.parent_path());
        std::vector<std::int16_t> s(static_cast<std::size_t>(22050 * seconds));
        for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::int16_t>(3000 * std::sin(i * 0.1));
        ASSERT_TRUE(audio::writeWav16(path, s.data(), s.size(), 22050, 1).hasValue());
    }

    // Starts the app with the test's fakes and shows its main screen
    // (`own`, a test's kind of screen, when given): the first app start
    // unless the defaults say otherwise. showScreen leaves the loop alone.
    void openScreen(std::shared_ptr<MewzieViewController> own = nullptr) {
        ASSERT_NO_FATAL_FAILURE(showScreen(std::move(own)));
        foundation::RunLoop::main().runUntilIdle();
    }
    void showScreen(std::shared_ptr<MewzieViewController> own = nullptr) {
        ASSERT_NO_FATAL_FAILURE(startWith("iphone-retina", testFakes(*testContext)));
        ASSERT_NO_FATAL_FAILURE(openScreenInApp(std::move(own)));
    }
    // Neither the test's own I nor the app's while the app lives.
    template <class I>
    void removeFake() {
        testContext->remove<I>();
        foundation::Context::current().remove<I>();
    }
    // The screen goes, and the app with it.
    void closeScreen() {
        if (window) window->setRootViewController(nullptr);
        window.reset();
        screen.reset();
        if (app) endApp();
    }
    ui::NavigationController* nav() const { return app ? app->navController().get() : nullptr; }

    // The app as the main command starts it on `device` (the one before
    // ends first), its speaker the test's.
    void startApp(const std::string& device = "iphone-retina") {
        ASSERT_NO_FATAL_FAILURE(startWith(device, [speaker = speaker](foundation::Context& ctx) {
            ctx.provide<audio::OutputBackend>(speaker);
        }));
    }
    void startWith(const std::string& device, std::function<void(foundation::Context&)> fakes) {
        app.reset();
        ASSERT_NO_FATAL_FAILURE(started.start(device, std::move(fakes)));
        app = started.delegate;
        app->setDontShowMicFixItDialog(true);
    }
    // The started app's main screen (`own` when given) as the launch builds
    // and shows it.
    void openScreenInApp(std::shared_ptr<MewzieViewController> own = nullptr) {
        screen = std::dynamic_pointer_cast<MewzieViewController>(started.showMainScreen(std::move(own)));
        ASSERT_TRUE(screen);
        window = app->window();
    }
    void endApp() {
        app.reset();
        started.end();
    }

    static void run(double seconds) { foundation::RunLoop::main().runFor(seconds); }
    static int frameOf(const ui::ImagePtr& image) {
        if (!image) return -1;
        return static_cast<int>(std::lround(image->pixelAt(0, 0).r * 255.0 / 3.0));
    }
    int shownFrame() const { return frameOf(screen->animatedView()->image()); }
    std::string current() const {
        auto a = screen->currAnimation();
        return a ? a->imagesFolderName() : std::string();
    }
    bool playing(const SoundAnimationPtr& a) const { return a && !a->animationPaused(); }

    AQRecorder& recorder() const { return *screen->audioController()->recorder(); }
    // One 0.1 s buffer of the microphone, worked off by the main loop, then
    // 0.1 s of the screen's time.
    void hearQuiet(int buffers = 1) {
        for (int i = 0; i < buffers; ++i, micOffset += voicetest::kBuffer) {
            if (recorder().state().running)
                hear(voicetest::noise(voicetest::kBuffer, 60, static_cast<std::uint32_t>(micOffset)));
            run(0.1);
        }
    }
    void hearVoice(int buffers = 1, double amplitude = 12000) {
        for (int i = 0; i < buffers; ++i, micOffset += voicetest::kBuffer) {
            if (recorder().state().running)
                hear(voicetest::voice(voicetest::kBuffer, 300.0, amplitude, micOffset));
            run(0.1);
        }
    }
    // One buffer through the microphone's callback and the main loop's turn
    // that works it off, without moving the clock.
    static void hear(const std::vector<std::int16_t>& samples) {
        audio::TestInput::pump(samples);
        foundation::RunLoop::main().runUntilIdle();
    }

    foundation::Context* testContext = nullptr;
    zbtest::TempDir frames;
    zbtest::TempDir resources;
    std::shared_ptr<audio::TestOutputBackend> speaker;
    std::shared_ptr<zbtest::ChildModeSwitch> childMode = std::make_shared<zbtest::ChildModeSwitch>();
    std::shared_ptr<MewzieViewController> screen;
    std::shared_ptr<ui::Window> window;
    long micOffset = 0;
    zbtest::StartedApp started;
    std::shared_ptr<PurrvoAppDelegate> app;
};

}  // namespace screentest
