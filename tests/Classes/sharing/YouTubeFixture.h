#pragma once

// The video host's services on loopback for the YouTube tests: the fake
// services configured, a keychain of the test's own, a session to start
// from, a recording delegate of the uploader and a screen to present from.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Classes/sharing/youtube/KxYouTubeSessionData.h"
#include "Classes/sharing/youtube/KxYouTubeUploaderDelegate.h"
#include "KxMarketing/UI/KxViewController.h"
#include "VideoFlowFixture.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/security/Keychain.h"
#include "platform/ui/Window.h"
#include "support/FakeYouTubeServices.h"
#include "support/TestSupport.h"

namespace sharingtest {

class YouTubeTest : public testing::Test {
protected:
    void SetUp() override {
        security::Keychain::setFolder(keychain.path());
        fake.start();
        fake.configure();
    }

    static bool waitFor(const std::function<bool()>& done) { return foundation::RunLoop::main().runUntil(done, 20.0); }
    // The same while app time moves on in 0.1 s steps (screen transitions),
    // at most `seconds` of it.
    static bool settle(const std::function<bool()>& done, double seconds = 30.0) {
        auto& loop = foundation::RunLoop::main();
        for (double t = 0; t < seconds; t += 0.1) {
            if (done()) return true;
            loop.runFor(0.1);
            loop.runUntil(done, 0.02);
        }
        return done();
    }

    // A stored session: tokens of the fake, valid for `seconds` from now.
    void storeSession(double seconds, bool linked, bool withRefresh = true) {
        auto& s = KxYouTubeSessionData::instance();
        s.setAccessToken(fake.accessToken);
        if (withRefresh) s.setRefreshToken(fake.refreshToken);
        s.setExpiryDate(foundation::Clock::now() + seconds);
        s.setAccountLinked(linked);
        s.saveNow();
    }

    // A small "video" file.
    std::string videoFile(size_t bytes = 200000) {
        auto path = (files.path() / "AR_Video.mp4").string();
        std::string data(bytes, '\0');
        for (size_t i = 0; i < bytes; ++i) data[i] = static_cast<char>(i * 7);
        zbtest::writeFile(path, data);
        return path;
    }

    std::shared_ptr<KxViewController> presentingScreen() {
        window = std::make_shared<ui::Window>(ui::Screen::bounds());
        window->makeKeyAndVisible();
        auto root = std::make_shared<KxViewController>();
        window->setRootViewController(root);
        return root;
    }

    zbtest::TempDir keychain;
    zbtest::TempDir files;
    zbtest::FakeYouTubeServices fake;
    std::shared_ptr<ui::Window> window;
};

// Logs the uploader's reports: "started", "progress 0.5", "cancel",
// "finish <url> <thumb>", "error <domain> <code>".
class RecordingUploadDelegate : public KxYouTubeUploaderDelegate {
public:
    void youTubeUploadStarted() override { log.push_back("started"); }
    void youTubeUploadProgress(float f) override {
        char b[32];
        std::snprintf(b, sizeof b, "progress %g", f);
        log.push_back(b);
    }
    void youTubeUploadCanceled() override { end("cancel"); }
    void youTubeUploadFinished(const std::string& url, const std::optional<std::string>& thumb) override {
        if (onFinish) onFinish();
        end("finish " + url + " " + thumb.value_or("-"));
    }
    void youTubeUploadError(const foundation::OptError& e) override {
        end(e ? "error " + e->domain + " " + std::to_string(e->code) : std::string("error -"));
    }
    void end(const std::string& what) {
        log.push_back(what);
        ++outcomes;
    }
    std::vector<std::string> log;
    int outcomes = 0;
    std::function<void()> onFinish;
};

}  // namespace sharingtest
