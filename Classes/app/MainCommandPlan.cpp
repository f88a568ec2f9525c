#include "Classes/app/MainCommandPlan.h"

#include <algorithm>

#include "platform/foundation/RunLoop.h"

namespace fs = std::filesystem;

namespace {

// The files' pace: app time, the loop's clock (manual when fast).
double appTime() { return foundation::RunLoop::main().now(); }

}  // namespace

MainCommandPlan planMainCommand(const MainCommandOptions& o, bool display) {
    MainCommandPlan plan;
    plan.windowed = !o.headless && display;
    plan.fast = o.fast && !plan.windowed;
    plan.seconds = o.seconds ? o.seconds
                   : plan.windowed ? std::nullopt
                                   : std::optional<double>(MainCommandPlan::kDefaultSeconds);
    // A headless run of the default length lasts until the recording has
    // stopped and what follows it has had a moment.
    if (!o.seconds && plan.seconds && o.record)
        plan.seconds = std::max(*plan.seconds, o.record->stop + MainCommandPlan::kAfterRecording);

    if (!o.out.empty()) plan.outDir = fs::absolute(o.out);
    else if (!o.speaker.empty()) plan.outDir = fs::absolute(o.speaker).parent_path();
    else if (!o.snapshots.empty()) {
        // "shots/" names the same folder as "shots".
        fs::path shots = fs::absolute(o.snapshots).lexically_normal();
        if (!shots.has_filename()) shots = shots.parent_path();
        plan.outDir = shots.parent_path();
    }
    AppContextOptions& c = plan.context;
    c.home = o.home;
    c.device = o.device;
    c.videoEncoder = !o.noVideoEncoder;
    if (!o.config.empty()) c.configFile = o.config;
    if (!o.mic.empty()) {
        c.microphoneFile = o.mic;
        c.pacedMicrophone = true;
        c.microphoneClock = appTime;
    }
    if (plan.outDir.empty() && !o.mic.empty()) plan.outDir = fs::absolute("out");
    // Headless, what the app plays goes to a file; in a window to the
    // speaker unless a file is named. Either is paced on app time, as the
    // microphone (the speaker where the machine has no sound device too):
    // the answer lasts as long as its mouth movement on the screen, also
    // when app time runs fast.
    c.speakerClock = appTime;
    if (!o.speaker.empty() || (!plan.windowed && !o.mic.empty())) {
        c.speakerFile = o.speaker.empty() ? plan.outDir / "answer.wav" : fs::path(o.speaker);
        c.pacedSpeaker = true;
    }
    return plan;
}
