#include "Classes/app/MainCommandSession.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Classes/app/ZibboApp.h"
#include "Classes/character/PurrvoViewController.h"
#include "Classes/startup/KxConvertOnStartViewController.h"
#include "Classes/startup/PurrvoAppDelegate.h"
#include "Classes/promo/KxAboutViewController.h"
#include "Classes/promo/KxAboutWebViewController.h"
#include "Classes/recording/AnimRecording.h"
#include "Classes/recording/RecordingScript.h"
#include "Classes/sharing/facebook/KxFacebookSsoManager.h"
#include "Classes/shell/DesktopSession.h"
#include "Classes/shell/FastAppTime.h"
#include "Classes/shell/LaunchUrlChannel.h"
#include "Classes/shell/OutsideUrls.h"
#include "Classes/shell/ScreenJournal.h"
#include "Classes/shell/WindowSnapshots.h"
#include "Classes/voice/AQPlayer.h"
#include "Classes/voice/AQRecorder.h"
#include "Classes/voice/SpeakHereController.h"
#include "platform/audio/AudioInputQueue.h"
#include "platform/audio/SdlOutputBackend.h"
#include "platform/audio/WavFile.h"
#include "platform/audio/WavSink.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/LockWaitContext.h"
#include "platform/foundation/LogFile.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/WorkerThreads.h"
#include "platform/foundation/WriteAll.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"

namespace fs = std::filesystem;

namespace {

// App seconds the main command serves the loop between two looks at the
// run (its end).
constexpr double kTick = 0.1;

// Real seconds the command waits, once the app has ended, for jobs still
// running on worker threads (a first-run preparation cut short).
constexpr double kJobsGraceSeconds = 60;

bool displayAvailable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* v = std::getenv(name);
        if (v && *v) return true;
    }
    return false;
}

// The journal's questions, answered by the application delegate's window and
// character screen (which keeps the animation each touch started); the
// banner counts as on show when it and every view it sits in are shown in a
// window.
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
    probe.touchAnswer = [weak] {
        auto d = weak.lock();
        auto screen = d ? d->getMainViewController() : nullptr;
        if (!screen) return ScreenJournal::TouchAnswer{};
        const PurrvoViewController::TouchAnswer& answer = screen->lastTouchAnswer();
        return ScreenJournal::TouchAnswer{answer.count, answer.animation};
    };
    return probe;
}

// Whether the recording's export runs on a worker thread, as the sharing
// screen runs it behind its "Converting video..." bar (the --export of the
// recording script runs on the main thread, while app time waits anyway).
bool sharingConversionRuns() {
    const auto recording = AnimRecording::sharedRecordingSlot()->existing();
    return recording && recording->videoConvertStatus() == AnimRecording::kVideoConvertRunning;
}

// What the running app does with a URL a later start on its home hands
// over. The app takes URLs at its launch (--open-url); once launched, only
// the return from a Facebook login, which goes on with the login waiting in
// it (or, when none waits, is taken as a login's return), and nothing
// before its launch.
LaunchUrlChannel::Answer answerUrlFromAnotherStart(PurrvoAppDelegate* delegate, const std::string& url) {
    const std::string onlyAReturn =
        "a running instance takes only a login's return; " + launchUrlAsShown(url) + " is taken at launch only";
    if (!delegate || !delegate->didLaunchTheAppAfterExtract())
        return {false, "it has not launched (its first-run preparation runs, or failed); " + onlyAReturn};
    delegate->handleUrl(url, std::nullopt);
    const auto sso = delegate->facebookSsoManager();
    if (sso && sso->resumedWaitingLogin())
        return {true, "the return from the Facebook login went to the login waiting in it"};
    if (sso && sso->singleSignOn())
        return {true, "the return from the Facebook login, which no login of this run waited for"};
    if (foundation::asciiLower(url.substr(0, 2)) == "fb")
        return {false, "no Facebook login of this home waits for this return"};
    return {false, onlyAReturn};
}

}  // namespace

MainCommandSession::MainCommandSession(const MainCommandOptions& options, TouchScript script,
                                       EndSignalPipe& signals)
    : o_(options), script_(std::move(script)), plan_(planMainCommand(options, displayAvailable())), signals_(signals) {}

MainCommandSession::~MainCommandSession() { foundation::RunLoop::main().cancelAll(this); }

int MainCommandSession::run() {
    if (auto status = startApp()) return *status;
    prepare();
    launch();
    // A home that is no folder (a file named as the home, or a path through
    // one) takes nothing, and its failure already decides the status: the
    // run ends at once, with its summary. A home that is a folder goes on,
    // so that what fails in it (the first-run preparation) is said.
    std::error_code ec;
    if (!outcome_.homeFolderError || fs::is_directory(foundation::AppHome::home(), ec)) serve();
    end();
    const int status = report();
    // The summary is out: the folders are another run's to take.
    folderLocks_.clear();
    // Jobs still running use the app and the process's state: the app and
    // the process end after them. One that does not end in time ends with
    // the process, before anything it uses is torn down.
    if (!foundation::WorkerThreads::shared().waitUntilIdle(kJobsGraceSeconds)) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

std::optional<int> MainCommandSession::startApp() {
    outDir_ = plan_.outDir;
    // The output and snapshot folders the options name, made before
    // anything runs: one that cannot be made ends the command with the
    // reason. (Without them the output goes to the app's home, which the
    // start makes.)
    for (const fs::path& folder : {outDir_, fs::path(o_.snapshots)}) {
        if (folder.empty()) continue;
        if (auto made = foundation::createFolders(folder); made.isError()) {
            std::fprintf(stderr, "zibbo: %s\n", made.error().message.c_str());
            return 1;
        }
    }
    // A start that only hands a launch URL on writes nothing in them: it
    // takes them once it is the instance itself.
    if (o_.openUrl.empty())
        if (auto status = holdFolders()) return status;
    // The speaker file's place, once the folder that holds it may have been
    // made: looked at now, not when the app first plays (a short run, or
    // one whose first-start questions keep the sound closed, would end
    // without having looked at it).
    if (const auto& speaker = plan_.context.speakerFile) {
        std::error_code ec;
        if (fs::is_directory(*speaker, ec)) {
            std::fprintf(stderr, "zibbo: speaker file %s is a folder\n", speaker->c_str());
            return 1;
        }
        if (auto place = audio::WavWriter::checkPlace(*speaker); place.isError()) {
            std::fprintf(stderr, "zibbo: speaker file %s: %s\n", speaker->c_str(), place.error().message.c_str());
            return 1;
        }
    }
    // The clock is chosen before anything schedules on it.
    if (plan_.fast) {
        foundation::RunLoop::main().useManualClock();
        // The wall clock (animation frames, the idle loop, dates, the
        // session recorder's clock) follows app time too: it starts at the
        // real date and moves with the loop's manual clock. On the real wall
        // clock a fast run's animations took their real length, so the
        // start-up yawn kept the microphone shut for many app seconds while
        // the microphone file played, and a recording lasted less than its
        // presses.
        foundation::Clock::setNow(foundation::Clock::now());
    }
    zibbo_ = std::make_unique<ZibboApp>(plan_.context);
    if (auto started = zibbo_->start(); started.isError()) {
        const foundation::Error& err = started.error();
        if (err.domain == foundation::Config::kErrorDomain)
            std::fprintf(stderr, "zibbo: configuration: %s\n", err.message.c_str());
        else
            std::fprintf(stderr, "zibbo: start-up: %s\n", err.message.c_str());
        return 1;
    }
    outcome_.home = foundation::AppHome::home().string();
    // A wait for a lock another process holds says so on the caller's
    // error output (the launch quiets the process's own), and with --fast
    // lasts its real seconds while app time stands still.
    auto& waits = foundation::LockWaitContext::current();
    waits.countRealTime(plan_.fast);
    waits.setSay([this](const std::string& line) {
        (void)foundation::writeAll(savedStderr_ >= 0 ? savedStderr_ : STDERR_FILENO, "zibbo: " + line + "\n");
    });
    // Said now, while standard error is still the caller's; the summary says it again.
    outcome_.homeFolderError = zibbo_->context().homeFolderError();
    if (const auto& home = outcome_.homeFolderError) std::fprintf(stderr, "zibbo: home: %s\n", home->message.c_str());
    if (o_.openUrl.empty()) return std::nullopt;
    const auto sent = LaunchUrlChannel::send(foundation::AppHome::home(), o_.openUrl);
    if (!sent) {
        std::fprintf(stderr, "zibbo: --open-url: %s\n", sent.error().message.c_str());
        return 1;
    }
    // What the running instance did with the URL decides the status: 0 when
    // it took it, 1 when it left it alone.
    using Outcome = LaunchUrlChannel::SendResult::Outcome;
    const char* home = outcome_.home.c_str();
    const char* note = sent->note.c_str();
    switch (sent->outcome) {
        case Outcome::NoInstance:
            return holdFolders();  // this start is the instance
        case Outcome::Taken:
            std::printf("zibbo: the instance running on %s took the URL: %s\n", home, note);
            return 0;
        case Outcome::Handed:
            std::printf("zibbo: the URL went to the instance running on %s, which does not say what it did with it\n",
                        home);
            return 0;
        case Outcome::LeftAlone:
            std::fprintf(stderr, "zibbo: the instance running on %s left the URL alone: %s\n", home, note);
            return 1;
    }
    return 1;
}

std::optional<int> MainCommandSession::holdFolders() {
    // Two runs writing in one folder would mix their files (snapshots of one
    // name, a touches.log of one run's lines, the summary of the last to
    // end): the second is refused.
    std::vector<fs::path> folders;
    if (!outDir_.empty()) folders.push_back(outDir_);
    if (!o_.snapshots.empty()) {
        std::error_code ec;
        if (outDir_.empty() || !fs::equivalent(outDir_, o_.snapshots, ec)) folders.emplace_back(o_.snapshots);
    }
    for (const fs::path& folder : folders) {
        auto held = RunFolderLock::take(folder);
        if (held.isError()) {
            std::fprintf(stderr, "zibbo: %s\n", held.error().message.c_str());
            return 1;
        }
        folderLocks_.push_back(held.releaseValue());
    }
    return std::nullopt;
}

void MainCommandSession::prepare() {
    const fs::path homePath = foundation::AppHome::home();
    // Web pages render through WebKit where a display exists, unless the
    // run is headless by request.
    if (!o_.headless) web::WebView::setDefaultBackend(web::WebView::Backend::Automatic);
    if (outDir_.empty()) outDir_ = homePath;
    speaker_ = zibbo_->context().speakerFile();
    // Headless, nothing opens URLs outside the app: they are listed for the
    // user instead.
    if (!plan_.windowed) {
        outsideUrls_ = std::make_shared<OutsideUrls>(outDir_ / OutsideUrls::kFileName);
        zibbo_->context().context().provide<net::ExternalURL::Handler>(outsideUrls_);
    }
    // The launch sends standard output and error to /dev/null; the summary
    // is printed on the original output once the app has ended, and why it
    // could not be written on the original error output.
    savedStdout_ = ::dup(STDOUT_FILENO);
    savedStderr_ = ::dup(STDERR_FILENO);
    outcome_.device = &foundation::DeviceProfile::current();
    delegate_ = zibbo_->delegate();
    // Launch URLs from later starts on this home, on the main loop.
    std::weak_ptr<PurrvoAppDelegate> weak = delegate_;
    auto listening = LaunchUrlChannel::listen(
        homePath, [weak](const std::string& url) { return answerUrlFromAnotherStart(weak.lock().get(), url); });
    if (listening) urls_ = listening.releaseValue();
    else outcome_.urlChannelNote = listening.error().message;
}

void MainCommandSession::launch() {
    // An interrupt or a termination request ends the run as closing the
    // window does, through the terminate path; heard from the launch on, so
    // that it also ends a wait for a lock (as the run's seconds do).
    signals_.watch(foundation::RunLoop::main(), [this] {
        outcome_.interrupted = true;
        foundation::LockWaitContext::current().endRun();
    });
    if (plan_.seconds) endWaitsAfter(*plan_.seconds);
    else if (!plan_.windowed) endWaitsAfter(MainCommandPlan::kDefaultSeconds);
    nlohmann::json launchOptions = nlohmann::json::object();
    if (!o_.openUrl.empty()) launchOptions[PurrvoAppDelegate::kLaunchOptionsURLKey] = o_.openUrl;
    delegate_->applicationDidFinishLaunchingWithOptions(launchOptions);
    outcome_.prepared = delegate_->convertOnStartViewController() != nullptr;

    // The desktop window, where a display is; else the run is headless.
    if (plan_.windowed) {
        auto opened = DesktopSession::open(delegate_->window(), 1.0, [this] {
            outcome_.closed = true;
            foundation::LockWaitContext::current().endRun();
        });
        if (opened) desktop_ = opened.releaseValue();
        else outcome_.desktopNote = opened.error().message;
    }
    outcome_.hadDesktop = desktop_ != nullptr;
    runSeconds_ = plan_.seconds;
    if (!desktop_ && !runSeconds_) runSeconds_ = MainCommandPlan::kDefaultSeconds;
    if (runSeconds_) endWaitsAfter(*runSeconds_);
    ui::Application::shared().becomeActive();
    startScripts();
}

void MainCommandSession::endWaitsAfter(double seconds) {
    auto& loop = foundation::RunLoop::main();
    loop.cancelPrevious(this, "end waits");
    loop.performAfter(this, "end waits", seconds, [] { foundation::LockWaitContext::current().endRun(); });
}

void MainCommandSession::startScripts() {
    std::weak_ptr<PurrvoAppDelegate> weak = delegate_;
    if (!o_.snapshots.empty()) {
        shots_ = std::make_unique<WindowSnapshots>(o_.snapshots, [weak]() -> ui::Window* {
            auto d = weak.lock();
            return d ? d->window().get() : nullptr;
        });
        shots_->start();
    }
    touches_ = std::make_unique<TouchScriptPlayer>(script_);
    // Each touch as it is sent or given up, written at once, so the run's
    // progress through its script can be followed while it runs.
    if (!o_.touches.empty()) {
        const fs::path logPath = outDir_ / "touches.log";
        // A file that cannot take a line (a full disk) takes no more, and
        // the summary says from where on it misses them.
        auto failed = [this, logPath](const std::string& what) {
            const int code = errno ? errno : EIO;
            outcome_.touchesLogError = foundation::Error{foundation::kFilesErrorDomain, code,
                                                         what + " " + logPath.string() + ": " + std::strerror(code)};
        };
        errno = 0;
        touchesLog_.open(logPath, std::ios::out | std::ios::trunc);
        if (!touchesLog_) failed("cannot open");
        else
            touches_->setProgress([this, failed](const std::string& line) {
                if (outcome_.touchesLogError) return;
                errno = 0;
                touchesLog_ << line << std::endl;
                // The line begins with its time: "4.02 s line 2 sent ...".
                if (!touchesLog_)
                    failed("what came from " + line.substr(0, line.find(" s ")) + " s on is missing: cannot write to");
            });
    }
    touchesStart_ = foundation::RunLoop::main().now();
    touches_->start();
    // What shows over the character screen and closes again, the banner, and
    // the character's animations, for the summary.
    journal_ = std::make_unique<ScreenJournal>(journalProbe(delegate_));
    journal_->start();
    // The scripted recording presses the character screen's record button.
    if (o_.record) {
        std::optional<fs::path> exportTo;
        if (!o_.exportDir.empty()) exportTo = fs::absolute(o_.exportDir);
        recordingScript_ = std::make_unique<RecordingScript>(
            *o_.record,
            [weak] {
                auto d = weak.lock();
                auto screen = d ? d->getMainViewController() : nullptr;
                ui::Button* button = screen ? screen->recordVideoButton() : nullptr;
                if (!button) return false;
                button->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
                return true;
            },
            exportTo);
        recordingScript_->setCoverCheck([weak]() -> std::vector<std::string> {
            auto d = weak.lock();
            ui::Window* window = d ? d->window().get() : nullptr;
            if (!window) return {};
            return ScreenJournal::panelsOnShow(*window, d->getMainViewController().get());
        });
        recordingScript_->start();
    }
}

void MainCommandSession::serve() {
    auto& loop = foundation::RunLoop::main();
    const bool& closed = outcome_.closed;
    const bool& interrupted = outcome_.interrupted;
    const double start = loop.now();
    const auto realStart = std::chrono::steady_clock::now();
    double appTime = 0;
    // The part of a conversion the sharing screen's bar shows, and what it
    // showed when app time last moved on.
    double conversionShown = 0;
    double conversionStepFrom = 0;
    const foundation::ObserverToken conversionProgress = foundation::NotificationCenter::defaultCenter().addObserver(
        AnimRecording::kConvertVideoProgress, nullptr, [&conversionShown](const foundation::Notification& n) {
            if (const auto value = n.userInfo.find(AnimRecording::kConvertVideoProgressVal);
                value != n.userInfo.end() && value->is_number())
                conversionShown = value->get<double>();
        });
    while (!closed && !interrupted && (!runSeconds_ || appTime < *runSeconds_ - 1e-9)) {
        // App time stands still while the first-run jobs run, not for an
        // alert about them, nor once they have failed, nor for jobs that
        // never end.
        const bool preparing =
            delegate_->isPreparingFirstRun() && !ui::AlertView::topAlert() &&
            std::chrono::duration<double>(std::chrono::steady_clock::now() - realStart).count() <
                fastapptime::kMaxPreparingSeconds;
        if (plan_.fast) {
            // App time waits for the microphone and speaker files and the
            // work of other threads, and keeps pace with a conversion whose
            // progress the sharing screen shows. It stands still while an
            // export or the start's clean-up waits for a folder another
            // process holds, as for the first-run jobs.
            const bool held = preparing || foundation::LockWaitContext::current().holdAppTime();
            const bool converting = !held && sharingConversionRuns();
            const fastapptime::Pace pace = held         ? fastapptime::Pace::Preparing
                                           : converting ? fastapptime::Pace::Progress
                                                        : fastapptime::Pace::Fast;
            if (!converting) conversionShown = conversionStepFrom = 0;
            const bool caughtUp = fastapptime::step(pace, [&] {
                return conversionShown >= conversionStepFrom + fastapptime::kProgressStep - 1e-9 ||
                       !sharingConversionRuns();
            });
            if (!caughtUp) ++outcome_.audioLate;
            conversionStepFrom = conversionShown;
        } else {
            loop.runUntil([&] { return closed || interrupted; }, kTick);
        }
        appTime = loop.now() - start;
    }
    outcome_.appTime = appTime;
}

void MainCommandSession::end() {
    // The run is ending: a signal from now on asks for nothing more, and a
    // lock another process holds is tried once, not waited for.
    signals_.close();
    foundation::LockWaitContext::current().endRun();
    // An export or the start's clean-up still waiting for a folder ends its
    // wait now, with the failure the run's end gives it.
    foundation::LockWaitContext::current().endHeldWaits();
    foundation::RunLoop::main().cancelAll(this);
    if (shots_) shots_->finish();
    journal_->finish();
    // What the scripts had still to do when the run ended.
    touches_->finish();
    if (recordingScript_) recordingScript_->finish();
    // What the screens show, read before the terminate path lets them go.
    readScreen();
    auto& app = ui::Application::shared();
    app.resignActive();
    app.enterBackground();
    delegate_->applicationWillTerminate();
    app.terminate();
    foundation::RunLoop::main().runUntilIdle();
    // The preferences stored once more only when their last store, or their
    // reading at the start, failed: every change is stored as it is made, and
    // writing the copy read at the start again would take back what another
    // start on the same home stored meanwhile. A store that still cannot keep
    // them loses every answer of this run, which the summary says.
    auto& preferences = foundation::UserDefaults::standard();
    if (preferences.lastError() && !preferences.synchronize()) outcome_.preferencesError = preferences.lastError();
    outcome_.urlsReceived = urls_ ? urls_->received() : 0;
    outcome_.listened = urls_ != nullptr;
    urls_.reset();
    if (desktop_) {
        if (const auto& mouse = desktop_->lastMouseTouch())
            outcome_.lastMouseTouch =
                MainCommandOutcome::MouseTouch{mouse->at.x, mouse->at.y, mouse->time - touchesStart_};
    }
    desktop_.reset();
    if (speaker_) {
        outcome_.speakerError = foundation::errorOf(speaker_->finish());
        // Nothing played: the file named holds this run's silence, not what
        // an earlier run left there.
        if (!outcome_.speakerError && !speaker_->opened()) {
            const auto format = makePlaybackFormat();
            audio::WavWriter silence;
            auto written = silence.open(speaker_->path(), static_cast<std::uint32_t>(format.sampleRate),
                                        static_cast<std::uint16_t>(format.channelsPerFrame));
            if (written.hasValue()) written = silence.close();
            outcome_.speakerError = foundation::errorOf(written);
        }
    }
    if (const auto device = zibbo_->context().speakerDevice()) {
        outcome_.noSoundDevice = device->playedWithoutDevice();
        outcome_.speakerDriver = device->playedOnDriver();
    }
    if (const auto log = foundation::LogFile::installed()) {
        outcome_.logFile = log->path();
        outcome_.logLines = log->linesWritten();
    }
}

void MainCommandSession::readScreen() {
    // What the character screen heard and answered, and where the launch
    // URL led: the return from a login that left the app, or the info
    // screen and the page it shows.
    outcome_.launchUrlOutcome = "the character screen shows no in-app screen for it";
    if (auto sso = delegate_->facebookSsoManager(); sso && sso->singleSignOn())
        outcome_.launchUrlOutcome = "the return from the Facebook login";
    if (auto screen = delegate_->getMainViewController()) {
        if (SpeakHereController* voice = screen->audioController()) {
            outcome_.screenListened = true;
            outcome_.heard = voice->utterancesHeard();
            outcome_.answered = voice->answersPlayed();
            outcome_.microphoneFound = voice->audioInputAvailable();
            if (const AQRecorder* recorder = voice->recorder()) {
                outcome_.inputFramesLost = recorder->inputFramesLost();
                outcome_.inputSecondsLost =
                    static_cast<double>(outcome_.inputFramesLost) / recorder->recordFormat().sampleRate;
            }
        }
        if (auto* panel = dynamic_cast<KxAboutViewController*>(screen->infoScreen())) {
            outcome_.launchUrlOutcome = "the info screen shows";
            if (auto page = panel->openPage()) outcome_.launchUrlOutcome += " the page \"" + page->title() + "\"";
            else outcome_.launchUrlOutcome += " its menu";
        }
    }
    if (!o_.mic.empty()) {
        outcome_.microphoneError = audio::inputFileError();
        outcome_.microphoneReadFailure = audio::inputFileReadFailure();
    }
    if (auto screen = delegate_->convertOnStartViewController()) outcome_.preparationFailure = screen->failure();
    outcome_.preparedByAnother = delegate_->usedAnotherStartsPreparation();
    outcome_.foundPrepared = delegate_->foundPreparedAfterWaiting();
}

int MainCommandSession::report() {
    outcome_.windowed = plan_.windowed;
    outcome_.fast = plan_.fast;
    outcome_.launched = delegate_->didLaunchTheAppAfterExtract();
    outcome_.speaker = speaker_.get();
    outcome_.script = &script_;
    outcome_.touches = touches_.get();
    outcome_.journal = journal_.get();
    outcome_.outsideUrls = outsideUrls_.get();
    outcome_.recording = recordingScript_.get();
    outcome_.shots = shots_.get();
    outcome_.summaryPath = outDir_ / "summary.txt";
    MainCommandSummary summary = summarizeMainCommand(o_, outcome_);
    // Whole or not at all: a summary cut short by a full disk is no file of
    // it, and the summary printed then says that it was not written.
    if (auto written = foundation::writeFileAtomically(outcome_.summaryPath, summary.text); written.isError()) {
        outcome_.summaryError = written.releaseError();
        summary = summarizeMainCommand(o_, outcome_);
        if (savedStderr_ >= 0) {
            const std::string why = "zibbo: the summary could not be written: " + outcome_.summaryError->message + "\n";
            (void)foundation::writeAll(savedStderr_, why);
        }
    }
    // An export that failed says why on the error output too, and what the
    // recording noted on the way (cut at its limit, a journal kept aside) in
    // any case.
    if (recordingScript_ && savedStderr_ >= 0)
        for (const auto& n : recordingScript_->notes())
            (void)foundation::writeAll(savedStderr_, "zibbo: recording: " + n + "\n");
    if (recordingScript_ && !o_.exportDir.empty() && !recordingScript_->exportDone() && savedStderr_ >= 0)
        for (const auto& e : recordingScript_->errors())
            (void)foundation::writeAll(savedStderr_, "zibbo: recording: " + e + "\n");
    if (const auto& preferences = outcome_.preferencesError; preferences && savedStderr_ >= 0) {
        const std::string why = "zibbo: the preferences could not be stored: " + preferences->message + "\n";
        (void)foundation::writeAll(savedStderr_, why);
    }
    if (savedStdout_ >= 0) (void)foundation::writeAll(savedStdout_, summary.text);
    for (int* fd : {&savedStdout_, &savedStderr_}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    // The process ends with this status, whatever signal comes from now on.
    signals_.endWith(summary.exitStatus);
    return summary.exitStatus;
}
