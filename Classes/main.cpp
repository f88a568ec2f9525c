// Program entry: reads the options, starts the app context (device profile,
// app home, configuration, microphone and speaker, every hook), then runs the
// main job.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "Classes/AppContext/AppContext.h"
#include "Classes/HeadlessVoiceJob.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/DeviceProfile.h"

namespace {

struct Options {
    bool headless = false;
    std::string out = "out";
    std::string home;
    std::string device = "iphone-retina";
    std::string config;
    std::string input;
    bool realTime = false;
};

void usage() {
    std::fprintf(stderr,
                 "usage: zibbo [--headless] [--out DIR] [--home DIR] [--device NAME] [--config FILE]\n"
                 "             [--input WAV] [--realtime]\n"
                 "  NAME: ipad, ipad-retina, iphone-retina, iphone5, iphone-low\n");
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string& slot) {
            if (i + 1 >= argc) return false;
            slot = argv[++i];
            return true;
        };
        if (a == "--headless") o.headless = true;
        else if (a == "--out") { if (!value(o.out)) return false; }
        else if (a == "--home") { if (!value(o.home)) return false; }
        else if (a == "--device") { if (!value(o.device)) return false; }
        else if (a == "--config") { if (!value(o.config)) return false; }
        else if (a == "--input") { if (!value(o.input)) return false; }
        else if (a == "--realtime") o.realTime = true;
        else return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options opts;
    if (!parse(argc, argv, opts)) {
        usage();
        return 2;
    }
    // The character screen is not built yet: the main job is the voice
    // engine's road from the microphone to the answer.
    HeadlessVoiceJobOptions job;
    job.input = opts.input.empty() ? foundation::AppHome::resources() / "voice_sample.wav"
                                   : std::filesystem::path(opts.input);
    job.outDir = opts.out;
    job.realTime = opts.realTime;

    AppContextOptions app;
    app.home = opts.home;
    app.device = opts.device;
    if (!opts.config.empty()) app.configFile = opts.config;
    app.microphoneFile = job.input;
    app.pacedMicrophone = job.realTime;
    app.speakerFile = job.outDir / "answer.wav";
    app.pacedSpeaker = job.realTime;
    AppContext context(app);
    if (auto err = context.start()) {
        if (err->domain == foundation::Config::kErrorDomain)
            std::fprintf(stderr, "zibbo: configuration: %s\n", err->message.c_str());
        else
            std::fprintf(stderr, "zibbo: start-up: %s\n", err->message.c_str());
        return 1;
    }
    std::filesystem::create_directories(opts.out);

    const auto& dev = foundation::DeviceProfile::current();
    std::printf("zibbo: device %s (%.0fx%.0f points, scale %.0f), home %s\n", dev.model.c_str(),
                dev.screenWidth, dev.screenHeight, dev.scale, foundation::AppHome::home().c_str());
    return runHeadlessVoiceJob(job, context);
}
