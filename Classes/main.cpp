// Program entry: the `zibbo` command. Reads the options, starts the app
// context (device, home, configuration, microphone, speaker, every hook) and
// hands it to the application delegate, then runs the app: the
// application delegate's launch (first-run preparation when needed), the
// main run loop for the given app time, and the end of the run through the
// terminate path. Headless it takes the microphone from a WAV file, writes
// the speaker to a WAV file and the window to PNG snapshots, and writes a
// summary of the run.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Classes/AppContext/AppContext.h"
#include "Classes/HeadlessVoiceJob.h"
#include "Classes/character/startup/PurrvoAppDelegate.h"
#include "platform/audio/WavSink.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"

namespace fs = std::filesystem;

namespace {

// App seconds between two looks at the window: at most 10 snapshots a second.
constexpr double kTick = 0.1;

struct Options {
    bool headless = false;
    bool fast = false;
    bool help = false;
    std::string home;
    std::string device = "iphone-retina";
    std::string config;
    std::string mic;
    std::string speaker;
    std::string snapshots;
    std::string openUrl;
    double seconds = 20;
};

const char* kUsage =
    "usage: zibbo [options]\n"
    "  --headless          run without a window (the only mode of this build)\n"
    "  --home DIR          the app home (default: $ZIBBO_HOME, else the user's data folder)\n"
    "  --device NAME       ipad, ipad-retina, iphone-retina (default), iphone5, iphone-low\n"
    "  --config FILE       deployment values (JSON)\n"
    "  --mic FILE.wav      the microphone, read from a WAV file\n"
    "  --speaker FILE.wav  everything the app plays, as a 44100 Hz WAV file\n"
    "  --snapshots DIR     a PNG of the window at every rendered frame that changed (at most 10 per app second)\n"
    "  --seconds N         run N seconds of app time, then quit through the terminate path (default 20)\n"
    "  --fast              app time runs as fast as the work allows\n"
    "  --open-url URL      the URL the app is launched with\n"
    "  --help              this text\n"
    "The summary of the run goes to summary.txt beside the speaker file (else the snapshots\n"
    "folder's parent, else the home) and is printed when the app ends.\n";

bool parse(int argc, char** argv, Options& o, std::string& why) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string& slot) {
            if (i + 1 >= argc) {
                why = a + " needs a value";
                return false;
            }
            slot = argv[++i];
            return true;
        };
        if (a == "--headless") o.headless = true;
        else if (a == "--fast") o.fast = true;
        else if (a == "--help" || a == "-h") o.help = true;
        else if (a == "--home") { if (!value(o.home)) return false; }
        else if (a == "--device") { if (!value(o.device)) return false; }
        else if (a == "--config") { if (!value(o.config)) return false; }
        else if (a == "--mic") { if (!value(o.mic)) return false; }
        else if (a == "--speaker") { if (!value(o.speaker)) return false; }
        else if (a == "--snapshots") { if (!value(o.snapshots)) return false; }
        else if (a == "--open-url") { if (!value(o.openUrl)) return false; }
        else if (a == "--seconds") {
            std::string n;
            if (!value(n)) return false;
            char* end = nullptr;
            o.seconds = std::strtod(n.c_str(), &end);
            if (end == n.c_str() || *end || !(o.seconds > 0) || o.seconds > 86400) {
                why = "--seconds wants a number of seconds above 0 (at most 86400)";
                return false;
            }
        } else {
            why = "unknown option " + a;
            return false;
        }
    }
    return true;
}

// Writes a PNG of the window when it differs from the last one written.
class Snapshotter {
public:
    explicit Snapshotter(fs::path dir) : dir_(std::move(dir)) {}
    void take(ui::Window* window, double appTime) {
        if (!window) return;
        auto image = ui::Renderer::renderWindow(*window);
        if (!image) return;
        std::string png = image->pngData();
        if (png.empty() || png == last_) return;
        char name[64];
        std::snprintf(name, sizeof name, "shot-%04d-t%07.2f.png", count_ + 1, appTime);
        std::ofstream out(dir_ / name, std::ios::binary);
        out.write(png.data(), static_cast<std::streamsize>(png.size()));
        if (!out) return;
        last_ = std::move(png);
        ++count_;
    }
    int count() const { return count_; }

private:
    fs::path dir_;
    std::string last_;
    int count_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    Options opts;
    std::string why;
    if (!parse(argc, argv, opts, why)) {
        std::fprintf(stderr, "zibbo: %s\n%s", why.c_str(), kUsage);
        return 2;
    }
    if (opts.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    std::error_code ec;
    if (!opts.mic.empty() && !fs::is_regular_file(opts.mic, ec)) {
        std::fprintf(stderr, "zibbo: no microphone file %s\n", opts.mic.c_str());
        return 1;
    }

    // --- the app context: configuration, device, home, microphone, speaker
    // and every hook the libraries call, installed before the launch ---
    fs::path outDir;
    if (!opts.speaker.empty()) outDir = fs::absolute(opts.speaker).parent_path();
    else if (!opts.snapshots.empty()) outDir = fs::absolute(opts.snapshots).parent_path();
    AppContextOptions contextOptions;
    contextOptions.home = opts.home;
    contextOptions.device = opts.device;
    if (!opts.config.empty()) contextOptions.configFile = opts.config;
    if (!opts.mic.empty()) {
        contextOptions.microphoneFile = opts.mic;
        contextOptions.pacedMicrophone = !opts.fast;
    }
    if (outDir.empty() && !opts.mic.empty()) outDir = fs::absolute("out");
    if (!opts.speaker.empty() || !opts.mic.empty()) {
        contextOptions.speakerFile = opts.speaker.empty() ? outDir / "answer.wav" : fs::path(opts.speaker);
        contextOptions.pacedSpeaker = !opts.fast;
        fs::create_directories(outDir, ec);
    }
    auto context = std::make_unique<AppContext>(contextOptions);
    if (auto err = context->start()) {
        if (err->domain == foundation::Config::kErrorDomain)
            std::fprintf(stderr, "zibbo: configuration: %s\n", err->message.c_str());
        else
            std::fprintf(stderr, "zibbo: start-up: %s\n", err->message.c_str());
        return 1;
    }
    // Web pages render through WebKit where a display exists, unless the
    // run is headless by request.
    if (!opts.headless) web::WebView::setDefaultBackend(web::WebView::Backend::Automatic);
    if (outDir.empty()) outDir = foundation::AppHome::home();
    fs::create_directories(outDir, ec);
    if (!opts.snapshots.empty()) fs::create_directories(opts.snapshots, ec);
    std::shared_ptr<audio::WavSink> speaker = context->speakerFile();

    // The launch sends standard output and error to /dev/null; the summary
    // is printed on the original output once the app has ended.
    const int savedStdout = ::dup(STDOUT_FILENO);
    const auto& dev = foundation::DeviceProfile::current();
    const std::string home = foundation::AppHome::home().string();

    auto& loop = foundation::RunLoop::main();
    if (opts.fast) loop.useManualClock();

    // --- the app ---
    auto& app = ui::Application::shared();
    auto delegate = std::make_shared<PurrvoAppDelegate>();
    delegate->setAppContext(std::move(context));
    app.setDelegate(delegate);
    nlohmann::json launchOptions = nlohmann::json::object();
    if (!opts.openUrl.empty()) launchOptions[PurrvoAppDelegate::kLaunchOptionsURLKey] = opts.openUrl;
    delegate->applicationDidFinishLaunchingWithOptions(launchOptions);
    const bool prepared = delegate->convertOnStartViewController() != nullptr;
    app.becomeActive();

    std::unique_ptr<HeadlessVoiceJob> voice;
    if (!opts.mic.empty()) voice = std::make_unique<HeadlessVoiceJob>(outDir);
    Snapshotter shots(opts.snapshots);

    const double start = loop.now();
    double appTime = 0;
    while (appTime < opts.seconds - 1e-9) {
        const bool preparing = !delegate->didLaunchTheAppAfterExtract();
        if (opts.fast) {
            loop.runFor(kTick);
            // Work on other threads (the first-run jobs, the microphone and
            // the speaker) sets the pace: app time waits for it.
            loop.runUntil([] { return false; }, preparing ? kTick : 0.005);
        } else {
            loop.runUntil([] { return false; }, kTick);
        }
        appTime = loop.now() - start;
        if (voice && !preparing) voice->poll();
        if (!opts.snapshots.empty()) shots.take(delegate->window().get(), appTime);
    }

    // --- the end of the run ---
    if (voice) voice->stop();
    app.resignActive();
    app.enterBackground();
    delegate->applicationWillTerminate();
    app.terminate();
    loop.runUntilIdle();
    std::string speakerError;
    if (speaker) {
        if (auto err = speaker->finish()) speakerError = err->message;
    }

    std::ostringstream summary;
    summary << "zibbo: device " << dev.model << " (" << dev.screenWidth << "x" << dev.screenHeight
            << " points, scale " << dev.scale << "), home " << home << "\n";
    summary << "app time: " << appTime << " s" << (opts.fast ? " (fast)" : "") << "\n";
    summary << "first-run preparation: " << (prepared ? "ran" : "not needed") << "\n";
    summary << "launch: " << (delegate->didLaunchTheAppAfterExtract() ? "done" : "not reached") << "\n";
    if (voice) {
        summary << "heard from " << opts.mic << ", answered " << voice->answered() << " utterance(s)";
        if (!voice->error().empty()) summary << " (" << voice->error() << ")";
        summary << "\nmouth levels: " << voice->levelsPath().string() << "\n";
    }
    if (speaker) summary << "speaker: " << speaker->path().string() << (speakerError.empty() ? "" : " (" + speakerError + ")") << "\n";
    if (!opts.snapshots.empty()) summary << "snapshots: " << shots.count() << " in " << opts.snapshots << "\n";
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
    const bool ok = delegate->didLaunchTheAppAfterExtract() && speakerError.empty() &&
                    (!voice || voice->error().empty());
    return ok ? 0 : 1;
}
