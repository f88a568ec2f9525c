#pragma once

// The app's context, filled in one place. It makes its own app context
// current for its lifetime and, on start(), fills it with the root's steps of
// the app's launch order (kLaunchOrder, LaunchOrder.h: the process settings,
// the audio settings and back ends, the recorder's hooks, the grid client,
// the analytics object, the network spinner, the info screens' host and the
// hooks of the app's screens, AppScreenHooks.cpp), in that order. Then it
// checks that every required hook is installed. stop() tears everything down
// in reverse order.
//
// The app (ZibboApp) starts it before it makes the application delegate,
// so that every hook is in place before the launch steps (the grid load
// sequence among them). Library code never sees this class: it asks the
// current app context.
//
// Main thread only.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Classes/startup/LaunchOrder.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/ErrorOr.h"

namespace audio {
class SdlOutputBackend;
class WavSink;
}

struct AppContextOptions {
    // The app home; empty: $ZIBBO_HOME, else the user's data folder.
    std::filesystem::path home;
    // A device profile preset ("ipad", "ipad-retina", "iphone-retina",
    // "iphone5", "iphone-low").
    std::string device = "iphone-retina";
    // Whether the device can encode MPEG-4 video where this machine can;
    // false: recordings export as MJPEG AVI and last at most 30 s.
    bool videoEncoder = true;
    // The deployment values; none: $ZIBBO_CONFIG, else no values.
    std::optional<std::filesystem::path> configFile;
    // The microphone: a WAV file (delivered in real time when paced, else as
    // fast as it is taken); none: the audio device.
    std::optional<std::filesystem::path> microphoneFile;
    bool pacedMicrophone = true;
    // The clock a paced microphone file follows, in seconds; none: real time.
    std::function<double()> microphoneClock;
    // The speaker: a WAV file of everything played (written in real time when
    // paced, else as fast as the player fills it); none: the audio device,
    // or no device where the machine has none.
    std::optional<std::filesystem::path> speakerFile;
    bool pacedSpeaker = false;
    // The clock a paced speaker file, or the speaker without a device,
    // follows, in seconds; none: real time.
    std::function<double()> speakerClock;
    // The context the app's own is made over: what it holds (a test's
    // keychain folder, reachability, configuration) the app sees unless it
    // installs its own; none: a world of its own.
    std::shared_ptr<foundation::Context> over;
    // Runs once everything is installed, before the required hooks are
    // checked: a test may replace or remove a hook here.
    std::function<void(foundation::Context& context)> beforeVerify;
};

class AppContext {
public:
    static constexpr int kRecordSampleRate = 11025;
    static constexpr int kPlaybackUpsampleFactor = 4;

    // Makes a fresh app context current (nothing installed yet).
    explicit AppContext(AppContextOptions options = {});
    // stop(), then the previous context is current again.
    ~AppContext();
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    // Creates and installs everything in launch order and verifies the
    // required hooks. On an error (a configuration file that cannot be read,
    // a required hook missing: the message names each one) everything
    // installed so far is torn down again.
    foundation::ErrorOr<void> start();
    // Releases every object and hook of the context, newest first.
    void stop();
    bool isStarted() const { return started_; }

    foundation::Context& context() const;
    // The speaker's WAV file when the options named one (until stop()).
    std::shared_ptr<audio::WavSink> speakerFile() const { return speaker_; }
    // The audio device when the options named no speaker file (until stop()).
    std::shared_ptr<audio::SdlOutputBackend> speakerDevice() const { return speakerDevice_; }
    // Why one of the home's folders could not be made at the start (none:
    // each is there). The app starts all the same; what needs the folder
    // fails later and says so.
    const foundation::OptError& homeFolderError() const { return homeFolderError_; }

private:
    // One of the root's steps of the launch order.
    foundation::ErrorOr<void> startPart(LaunchStep step);
    foundation::ErrorOr<void> startProcessSettings();
    void startAudio();
    void startRecorderHooks();
    void startGridClient();
    void startAnalytics();
    void startNetworkActivity();
    void startInfoScreens();
    void startScreenHooks();

    AppContextOptions options_;
    std::optional<foundation::Context::Scope> scope_;
    std::shared_ptr<audio::WavSink> speaker_;
    std::shared_ptr<audio::SdlOutputBackend> speakerDevice_;
    foundation::OptError homeFolderError_;
    bool started_ = false;
};
