#include "Classes/app/MainCommand.h"

#include <poll.h>
#include <signal.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Classes/app/ZibboApp.h"
#include "Classes/character/PurrvoViewController.h"
#include "Classes/character/startup/KxConvertOnStartViewController.h"
#include "Classes/character/startup/PurrvoAppDelegate.h"
#include "Classes/promo/KxAboutViewController.h"
#include "Classes/promo/KxAboutWebViewController.h"
#include "Classes/recording/RecordingScript.h"
#include "Classes/sharing/KxFacebookSsoManager.h"
#include "Classes/shell/DesktopSession.h"
#include "Classes/shell/FastAppTime.h"
#include "Classes/shell/LaunchUrlChannel.h"
#include "Classes/shell/OutsideUrls.h"
#include "Classes/shell/ScreenJournal.h"
#include "Classes/shell/TouchScript.h"
#include "Classes/shell/WindowSnapshots.h"
#include "Classes/voice/SpeakHereController.h"
#include "platform/audio/AudioInputQueue.h"
#include "platform/audio/WavSink.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"

namespace fs = std::filesystem;

namespace {

// App seconds the main command serves the loop between two looks at the
// run (its end).
constexpr double kTick = 0.1;
// Headless runs last this long unless --seconds says otherwise.
constexpr double kDefaultSeconds = 20;
// ... and at least this long after a scripted recording's stop.
constexpr double kAfterRecording = 5;

// A launch URL as the summary shows it: its query and fragment can carry a
// login's token, so they are left out.
std::string withoutQuery(const std::string& url) {
    const size_t cut = url.find_first_of("?#");
    return cut == std::string::npos ? url : url.substr(0, cut) + " (the rest left out)";
}

// The write end of the pipe that SIGINT and SIGTERM write a byte to.
volatile sig_atomic_t endSignalWriteFd = -1;

void onEndSignal(int) {
    const int saved = errno;
    const char byte = 1;
    if (endSignalWriteFd >= 0) {
        const ssize_t written = ::write(endSignalWriteFd, &byte, 1);
        (void)written;  // a full pipe already says it
    }
    errno = saved;
}

// Installs the handler of SIGINT and SIGTERM; answers the pipe's read end
// (-1 when no pipe could be made: the signals then keep their default).
int installEndSignalPipe() {
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return -1;
    endSignalWriteFd = fds[1];
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    return fds[0];
}

std::string fixed2(double t) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", t);
    return text;
}

// The journal's questions, answered by the application delegate's window and
// character screen; the banner counts as on show when it and every view it
// sits in are shown in a window.
ScreenJournal::Probe journalProbe(const std::shared_ptr<PurrvoAppDelegate>& delegate) {
    std::weak_ptr<PurrvoAppDelegate> weak = delegate;
    ScreenJournal::Probe probe;
    probe.window = [weak]() -> ui::Window* {
        auto d = weak.lock();
        return d ? d->window().get() : nullptr;
    };
    probe.mainScreen = [weak]() -> const ui::ViewController* {
        auto d = weak.lock();
        return d ? d->getMainViewController().get() : nullptr;
    };
    probe.bannerOnShow = [weak] {
        auto d = weak.lock();
        auto screen = d ? d->getMainViewController() : nullptr;
        const ui::View* banner = screen ? screen->bannerAd().get() : nullptr;
        if (!banner || !banner->window()) return false;
        for (const ui::View* v = banner; v; v = v->superview())
            if (v->isHidden() || v->alpha() <= 0.01) return false;
        return true;
    };
    probe.animation = [weak] {
        auto d = weak.lock();
        auto screen = d ? d->getMainViewController() : nullptr;
        const auto& a = screen ? screen->currAnimation() : nullptr;
        return a && !a->animationPaused() ? a->imagesFolderName() : std::string();
    };
    return probe;
}

bool displayAvailable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* v = std::getenv(name);
        if (v && *v) return true;
    }
    return false;
}

}  // namespace

int runMainCommand(const MainCommandOptions& o) {
    std::error_code ec;
    if (!o.mic.empty() && !fs::is_regular_file(o.mic, ec)) {
        std::fprintf(stderr, "zibbo: no microphone file %s\n", o.mic.c_str());
        return 1;
    }
    if (!o.openUrl.empty()) {
        if (auto checked = LaunchUrlChannel::checkUrl(o.openUrl); !checked) {
            std::fprintf(stderr, "zibbo: --open-url: %s\n", checked.error().message.c_str());
            return 2;
        }
    }
    // The touch script is read whole before the app starts: a malformed line
    // stops the command here.
    TouchScript script;
    if (!o.touches.empty()) {
        auto loaded = TouchScript::load(o.touches);
        if (!loaded) {
            std::fprintf(stderr, "zibbo: --touches %s: %s\n", o.touches.c_str(), loaded.error().message.c_str());
            return 2;
        }
        script = loaded.releaseValue();
    }
    // An interrupt or a termination request ends the run as closing the
    // window does, through the terminate path: the handler only writes a
    // byte to a pipe the run loop watches. A handler, not a blocked mask,
    // since libraries start threads of their own before main (WebKit's
    // script engine does), and a thread that had not blocked the signals
    // would take one with the default action and end the process on the spot.
    const int signalFd = installEndSignalPipe();

    const bool windowed = !o.headless && displayAvailable();
    // A desktop window runs on the real clock.
    const bool fast = o.fast && !windowed;
    std::optional<double> seconds = o.seconds ? o.seconds : windowed ? std::nullopt
                                                                           : std::optional<double>(kDefaultSeconds);
    // A headless run of the default length lasts until the recording has
    // stopped and what follows it has had a moment.
    if (!o.seconds && seconds && o.record) seconds = std::max(*seconds, o.record->stop + kAfterRecording);

    // --- the app context: configuration, device, home, microphone, speaker
    // and every hook the libraries call, installed before the launch ---
    fs::path outDir;
    if (!o.out.empty()) outDir = fs::absolute(o.out);
    else if (!o.speaker.empty()) outDir = fs::absolute(o.speaker).parent_path();
    else if (!o.snapshots.empty()) outDir = fs::absolute(o.snapshots).parent_path();
    AppContextOptions contextOptions;
    contextOptions.home = o.home;
    contextOptions.device = o.device;
    contextOptions.videoEncoder = !o.noVideoEncoder;
    if (!o.config.empty()) contextOptions.configFile = o.config;
    if (!o.mic.empty()) {
        contextOptions.microphoneFile = o.mic;
        // Paced on app time: the loop's clock, manual when fast.
        contextOptions.pacedMicrophone = true;
        contextOptions.microphoneClock = [] { return foundation::RunLoop::main().now(); };
    }
    if (outDir.empty() && !o.mic.empty()) outDir = fs::absolute("out");
    // Headless, what the app plays goes to a file; in a window to the
    // speaker unless a file is named.
    if (!o.speaker.empty() || (!windowed && !o.mic.empty())) {
        contextOptions.speakerFile = o.speaker.empty() ? outDir / "answer.wav" : fs::path(o.speaker);
        // Paced on app time, as the microphone: the answer lasts as long
        // as its mouth movement on the screen, also when app time runs fast.
        contextOptions.pacedSpeaker = true;
        contextOptions.speakerClock = [] { return foundation::RunLoop::main().now(); };
        fs::create_directories(outDir, ec);
    }
    auto& loop = foundation::RunLoop::main();
    // The clock is chosen before anything schedules on it.
    if (fast) {
        loop.useManualClock();
        // The wall clock (animation frames, the idle loop, dates, the
        // session recorder's clock) follows app time too: it starts at the
        // real date and moves with the loop's manual clock. On the real wall
        // clock a fast run's animations took their real length, so the
        // start-up yawn kept the microphone shut for many app seconds while
        // the microphone file played, and a recording lasted less than its
        // presses.
        foundation::Clock::setNow(foundation::Clock::now());
    }
    ZibboApp zibbo(contextOptions);
    if (auto err = zibbo.start()) {
        if (err->domain == foundation::Config::kErrorDomain)
            std::fprintf(stderr, "zibbo: configuration: %s\n", err->message.c_str());
        else
            std::fprintf(stderr, "zibbo: start-up: %s\n", err->message.c_str());
        return 1;
    }
    const fs::path homePath = foundation::AppHome::home();
    const std::string home = homePath.string();

    // --- a launch URL for an instance already running on this home (with
    // none, this start is the instance) ---
    if (!o.openUrl.empty()) {
        const auto sent = LaunchUrlChannel::send(homePath, o.openUrl);
        if (!sent) {
            std::fprintf(stderr, "zibbo: --open-url: %s\n", sent.error().message.c_str());
            return 1;
        }
        if (*sent == LaunchUrlChannel::SendResult::Delivered) {
            std::printf("zibbo: the URL went to the instance running on %s\n", home.c_str());
            return 0;
        }
    }

    // Web pages render through WebKit where a display exists, unless the
    // run is headless by request.
    if (!o.headless) web::WebView::setDefaultBackend(web::WebView::Backend::Automatic);
    if (outDir.empty()) outDir = homePath;
    fs::create_directories(outDir, ec);
    if (!o.snapshots.empty()) fs::create_directories(o.snapshots, ec);
    std::shared_ptr<audio::WavSink> speaker = zibbo.context().speakerFile();
    // Headless, nothing opens URLs outside the app: they are listed for the
    // user instead.
    std::shared_ptr<OutsideUrls> outsideUrls;
    if (!windowed) {
        outsideUrls = std::make_shared<OutsideUrls>(outDir / OutsideUrls::kFileName);
        zibbo.context().context().provide<net::ExternalURL::Handler>(outsideUrls);
    }

    // The launch sends standard output and error to /dev/null; the summary
    // is printed on the original output once the app has ended.
    const int savedStdout = ::dup(STDOUT_FILENO);
    const auto& dev = foundation::DeviceProfile::current();

    // --- the app ---
    auto& app = ui::Application::shared();
    const std::shared_ptr<PurrvoAppDelegate> delegate = zibbo.delegate();

    // Launch URLs from later starts on this home, on the main loop.
    std::unique_ptr<LaunchUrlChannel> urls;
    std::string urlChannelNote;
    {
        std::weak_ptr<PurrvoAppDelegate> weak = delegate;
        auto listening = LaunchUrlChannel::listen(homePath, [weak](const std::string& url) {
            if (auto d = weak.lock()) d->handleUrl(url, std::nullopt);
        });
        if (listening) urls = listening.releaseValue();
        else urlChannelNote = listening.error().message;
    }

    nlohmann::json launchOptions = nlohmann::json::object();
    if (!o.openUrl.empty()) launchOptions[PurrvoAppDelegate::kLaunchOptionsURLKey] = o.openUrl;
    delegate->applicationDidFinishLaunchingWithOptions(launchOptions);
    const bool prepared = delegate->convertOnStartViewController() != nullptr;

    // The desktop window, where a display is; else the run is headless.
    std::unique_ptr<DesktopSession> desktop;
    std::string desktopNote;
    bool closed = false;
    if (windowed) {
        auto opened = DesktopSession::open(delegate->window(), 1.0, [&closed] { closed = true; });
        if (opened) desktop = opened.releaseValue();
        else desktopNote = opened.error().message;
    }
    const bool hadDesktop = desktop != nullptr;
    bool interrupted = false;
    foundation::RunLoop::WatchId signalWatch = 0;
    if (signalFd >= 0)
        signalWatch = loop.watchFd(signalFd, POLLIN, [signalFd, &interrupted](short) {
            char bytes[16];
            while (::read(signalFd, bytes, sizeof bytes) > 0) interrupted = true;
        });
    std::optional<double> runSeconds = seconds;
    if (!desktop && !runSeconds) runSeconds = kDefaultSeconds;
    app.becomeActive();

    std::unique_ptr<WindowSnapshots> shots;
    if (!o.snapshots.empty()) {
        std::weak_ptr<PurrvoAppDelegate> weak = delegate;
        shots = std::make_unique<WindowSnapshots>(o.snapshots, [weak]() -> ui::Window* {
            auto d = weak.lock();
            return d ? d->window().get() : nullptr;
        });
        shots->start();
    }
    TouchScriptPlayer touches(script);
    touches.start();
    // What shows over the character screen and closes again, the banner, and
    // the character's animations, for the summary.
    ScreenJournal journal(journalProbe(delegate));
    journal.start();
    // The scripted recording presses the character screen's record button.
    std::unique_ptr<RecordingScript> recordingScript;
    if (o.record) {
        std::weak_ptr<PurrvoAppDelegate> weak = delegate;
        std::optional<fs::path> exportTo;
        if (!o.exportDir.empty()) exportTo = fs::absolute(o.exportDir);
        recordingScript = std::make_unique<RecordingScript>(
            *o.record,
            [weak] {
                auto d = weak.lock();
                auto screen = d ? d->getMainViewController() : nullptr;
                ui::Button* button = screen ? screen->recordVideoButton() : nullptr;
                if (!button) return false;
                button->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
                return true;
            },
            exportTo);
        recordingScript->start();
    }

    const double start = loop.now();
    const auto realStart = std::chrono::steady_clock::now();
    double appTime = 0;
    int audioLate = 0;  // fast steps the audio threads did not catch up with
    while (!closed && !interrupted && (!runSeconds || appTime < *runSeconds - 1e-9)) {
        // App time stands still while the first-run jobs run, not for an
        // alert about them, nor once they have failed, nor for jobs that
        // never end.
        const bool preparing =
            delegate->isPreparingFirstRun() && !ui::AlertView::topAlert() &&
            std::chrono::duration<double>(std::chrono::steady_clock::now() - realStart).count() <
                fastapptime::kMaxPreparingSeconds;
        if (fast) {
            // App time waits for the microphone and speaker files and the
            // work of other threads.
            if (!fastapptime::step(preparing)) ++audioLate;
        } else {
            loop.runUntil([&] { return closed || interrupted; }, kTick);
        }
        appTime = loop.now() - start;
    }

    // --- the end of the run ---
    if (signalWatch) loop.unwatchFd(signalWatch);
    if (signalFd >= 0) {
        // A signal while the app ends acts as it would on any program.
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
        endSignalWriteFd = -1;
        ::close(signalFd);
    }
    if (shots) shots->finish();
    journal.finish();
    // What the scripts had still to do when the run ended.
    touches.finish();
    if (recordingScript) recordingScript->finish();
    // What the character screen heard and answered, read before the
    // terminate path lets it go.
    int heard = 0;
    int answered = 0;
    bool screenListened = false;
    // Where the launch URL led: the return from a login that left the app,
    // or the info screen and the page it shows.
    std::string launchUrlOutcome = "the character screen shows no in-app screen for it";
    if (auto sso = delegate->facebookSsoManager(); sso && sso->singleSignOn())
        launchUrlOutcome = "the return from the Facebook login";
    if (auto screen = delegate->getMainViewController()) {
        if (SpeakHereController* voice = screen->audioController()) {
            screenListened = true;
            heard = voice->utterancesHeard();
            answered = voice->answersPlayed();
        }
        if (auto* panel = dynamic_cast<KxAboutViewController*>(screen->infoScreen())) {
            launchUrlOutcome = "the info screen shows";
            if (auto page = panel->openPage()) launchUrlOutcome += " the page \"" + page->title() + "\"";
            else launchUrlOutcome += " its menu";
        }
    }
    const std::string microphoneError = o.mic.empty() ? std::string() : audio::inputFileError();
    std::optional<std::string> preparationFailure;
    if (auto screen = delegate->convertOnStartViewController()) preparationFailure = screen->failure();
    app.resignActive();
    app.enterBackground();
    delegate->applicationWillTerminate();
    app.terminate();
    loop.runUntilIdle();
    const int urlsReceived = urls ? urls->received() : 0;
    const bool listened = urls != nullptr;
    urls.reset();
    desktop.reset();
    std::string speakerError;
    if (speaker) {
        if (auto err = speaker->finish()) speakerError = err->message;
    }

    std::ostringstream summary;
    summary << "zibbo: device " << dev.model << " (" << dev.screenWidth << "x" << dev.screenHeight
            << " points, scale " << dev.scale << "), home " << home << "\n";
    if (hadDesktop) summary << "window: desktop" << (closed ? " (closed by the user)" : "") << "\n";
    else if (windowed) summary << "window: none, headless (" << desktopNote << ")\n";
    else summary << "window: none, headless\n";
    summary << "app time: " << appTime << " s" << (fast ? " (fast)" : "") << (interrupted ? " (ended by a signal)" : "")
            << "\n";
    if (audioLate > 0)
        summary << "warning: the microphone or speaker file fell behind app time in " << audioLate << " step(s)\n";
    summary << "first-run preparation: ";
    if (!prepared) summary << "not needed\n";
    else if (auto failure = preparationFailure) summary << "failed: " << *failure << "\n";
    else summary << "ran\n";
    summary << "launch: " << (delegate->didLaunchTheAppAfterExtract() ? "done" : "not reached") << "\n";
    if (!o.mic.empty() || hadDesktop) {
        summary << "heard from " << (o.mic.empty() ? std::string("the microphone") : o.mic) << ": ";
        if (screenListened) summary << heard << " utterance(s), answered " << answered;
        else summary << "nothing, the character screen did not listen";
        if (!microphoneError.empty()) summary << " (the microphone could not be read: " << microphoneError << ")";
        summary << "\n";
    }
    if (speaker) summary << "speaker: " << speaker->path().string() << (speakerError.empty() ? "" : " (" + speakerError + ")") << "\n";
    if (!o.touches.empty()) {
        summary << "touches: " << touches.touchesSent() << " of " << script.touches().size() << " from " << o.touches
                << "\n";
        for (const auto& w : touches.warnings()) summary << "warning: touches: " << w << "\n";
    }
    for (const auto& line : journal.eventLines()) summary << "screen: " << line << "\n";
    if (journal.onShow().empty()) {
        summary << "on show at the end: the character screen\n";
    } else {
        summary << "on show at the end:";
        for (size_t i = 0; i < journal.onShow().size(); ++i) summary << (i ? ", " : " ") << journal.onShow()[i];
        summary << " over the character screen\n";
    }
    summary << "banner: " << (journal.bannerOnShow() ? "on show" : "not on show") << "\n";
    if (const auto& last = touches.lastSent()) {
        summary << "last touch: \"" << last->what << "\" at " << fixed2(last->time) << " s, ";
        if (auto answer = journal.animationAfter(last->time))
            summary << "answered by the animation \"" << answer->name << "\" at " << fixed2(answer->time) << " s\n";
        else
            summary << "no animation started within " << ScreenJournal::kAnswerSeconds << " s\n";
    }
    if (!o.openUrl.empty()) summary << "launch URL: " << withoutQuery(o.openUrl) << ": " << launchUrlOutcome << "\n";
    if (outsideUrls && outsideUrls->count() > 0)
        summary << "opened outside the app: " << outsideUrls->count() << " URL(s), listed in "
                << outsideUrls->path().string() << "\n";
    if (outsideUrls && outsideUrls->error())
        summary << "warning: a URL to open outside the app was not listed: " << outsideUrls->error()->message << "\n";
    if (listened) summary << "launch URLs from other starts: " << urlsReceived << "\n";
    else summary << "launch URLs from other starts: not listened for (" << urlChannelNote << ")\n";
    if (recordingScript) {
        summary << "recording: " << o.record->start << " s to " << o.record->stop << " s";
        if (auto recorded = recordingScript->recordedSeconds()) summary << ", " << fixed2(*recorded) << " s recorded";
        summary << "\n";
        for (const auto& f : recordingScript->exportedFiles()) summary << "exported: " << f.string() << "\n";
        for (const auto& e : recordingScript->errors()) summary << "warning: recording: " << e << "\n";
    }
    if (shots) {
        summary << "snapshots: " << shots->count() << " in " << o.snapshots;
        if (shots->error()) summary << " (" << shots->error()->message << ")";
        summary << "\n";
    }
    // The command's exit status, and why it is not 0.
    const bool recordedAsAsked =
        !recordingScript || (recordingScript->recordedSeconds() && (o.exportDir.empty() || recordingScript->exportDone()));
    std::vector<std::string> failures;
    if (!delegate->didLaunchTheAppAfterExtract())
        failures.push_back(preparationFailure ? "the launch was not reached: the first-run preparation failed"
                                              : "the launch was not reached");
    if (!microphoneError.empty()) failures.push_back("the microphone file could not be read: " + microphoneError);
    if (!speakerError.empty()) failures.push_back("the speaker file: " + speakerError);
    if (!recordedAsAsked) {
        if (recordingScript->errors().empty()) failures.push_back("the recording was not made as asked");
        for (const auto& e : recordingScript->errors()) failures.push_back("recording: " + e);
    }
    if (interrupted && !failures.empty())
        failures.push_back("the run was ended by a signal at " + fixed2(appTime) + " s");
    summary << "exit status: " << (failures.empty() ? 0 : 1);
    for (size_t i = 0; i < failures.size(); ++i) summary << (i ? "; " : " (") << failures[i];
    summary << (failures.empty() ? "" : ")") << "\n";
    const fs::path summaryPath = outDir / "summary.txt";
    summary << "summary: " << summaryPath.string() << "\n";
    {
        std::ofstream out(summaryPath);
        out << summary.str();
    }
    const std::string text = summary.str();
    if (savedStdout >= 0) {
        (void)!::write(savedStdout, text.data(), text.size());
        ::close(savedStdout);
    }
    return failures.empty() ? 0 : 1;
}
