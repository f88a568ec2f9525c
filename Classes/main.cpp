// Program entry: the `zibbo` command. Reads the options and runs the app
// (runMainCommand).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "Classes/app/EndSignalPipe.h"
#include "Classes/app/MainCommand.h"
#include "Classes/recording/RecordingScript.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Text.h"

namespace {

struct Options : MainCommandOptions {
    bool help = false;
};

const char* kUsage =
    "usage: zibbo [options]\n"
    "  --headless          run without a window (also where no display exists)\n"
    "  --home DIR          the app home (default: $ZIBBO_HOME, else the user's data folder)\n"
    "  --device NAME       ipad, ipad-retina, iphone-retina (default), iphone5, iphone-low\n"
    "  --no-video-encoder  the device cannot encode MPEG-4: a recording lasts at most 30 s\n"
    "                      and exports as MJPEG AVI (AR_Video.avi with 16-bit PCM sound)\n"
    "  --config FILE       deployment values (JSON)\n"
    "  --mic FILE.wav      the microphone, read from a WAV file\n"
    "  --speaker FILE.wav  everything the app plays, as a 44100 Hz WAV file\n"
    "  --snapshots DIR     a PNG of the window at every rendered frame that changed (at most 10 per app second)\n"
    "  --out DIR           the run's own files: summary.txt, opened-urls.txt, touches.log (with\n"
    "                      --touches: each touch as it is sent or given up, each wait as it\n"
    "                      ends) and, headless with --mic but no --speaker, answer.wav\n"
    "                      (default: the folder of the --speaker file, else the folder\n"
    "                      holding the --snapshots folder, else out/ headless with --mic,\n"
    "                      else the home)\n"
    "  --seconds N         run N seconds of app time (0 < N <= 86400, a decimal number such\n"
    "                      as 2.5), then quit through the terminate path\n"
    "                      (headless default 20; in a window: until the window is closed)\n"
    "  --fast              headless: app time runs as fast as the work allows\n"
    "  --touches FILE      a script of timed touches, one a line: app seconds (or +SECONDS:\n"
    "                      after the line above was sent or given up), then\n"
    "                        tap X Y | stroke X1 Y1 X2 Y2 [SECONDS] | tap NAME | wait NAME\n"
    "                      (NAME: a part of the screen on show, e.g. head, stomach, record,\n"
    "                      or a button of the alert on show, e.g. OK; a name not on show yet\n"
    "                      is waited for, up to 10 s; wait NAME touches nothing and waits\n"
    "                      up to 60 s until NAME is on show and ready); '#' starts a comment\n"
    "  --open-url URL      the URL the app is launched with; when an instance already runs\n"
    "                      on the same home, it goes to that one, which takes only a login's\n"
    "                      return, and this start ends saying what it did (exit 0: taken)\n"
    "  --record START:STOP press the record button at START and again at STOP (app seconds,\n"
    "                      decimal numbers, 0 <= START < STOP <= 86400);\n"
    "                      the sharing screen then opens over the character\n"
    "  --export DIR        after the recording stops, export it (MPEG-4 where this machine can\n"
    "                      encode it and no --no-video-encoder, else MJPEG AVI) and copy what\n"
    "                      the export wrote into DIR\n"
    "  --help              this text\n"
    "With a display (and no --headless) the app opens a window with the microphone and the\n"
    "speaker; the mouse touches the screen. The summary of the run (what was heard and\n"
    "answered, the touches, the screens shown over the character and closed, in order, the\n"
    "banner, what answered the last touch) goes to summary.txt in the --out folder and is\n"
    "printed when the app ends. Headless, the URLs the app would open in the browser are\n"
    "listed in opened-urls.txt beside the summary.\n";

bool parse(int argc, char** argv, Options& o, std::string& why) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string& slot) {
            if (i + 1 >= argc) {
                why = a + " needs a value";
                return false;
            }
            slot = argv[++i];
            // An unset variable in a script ("--home $DIR") must not stand
            // for the option's default: that would be the user's own data.
            if (slot.empty()) {
                why = a + " needs a value, not an empty one";
                return false;
            }
            return true;
        };
        if (a == "--headless") o.headless = true;
        else if (a == "--fast") o.fast = true;
        else if (a == "--no-video-encoder") o.noVideoEncoder = true;
        else if (a == "--help" || a == "-h") o.help = true;
        else if (a == "--home") { if (!value(o.home)) return false; }
        else if (a == "--device") {
            if (!value(o.device)) return false;
            const auto& names = foundation::DeviceProfile::presetNames();
            if (std::find(names.begin(), names.end(), o.device) == names.end()) {
                why = "--device " + o.device + " is none of the devices (";
                for (const auto& name : names) why += (name == names.front() ? "" : ", ") + name;
                why += ")";
                return false;
            }
        }
        else if (a == "--config") { if (!value(o.config)) return false; }
        else if (a == "--mic") { if (!value(o.mic)) return false; }
        else if (a == "--speaker") { if (!value(o.speaker)) return false; }
        else if (a == "--snapshots") { if (!value(o.snapshots)) return false; }
        else if (a == "--out") { if (!value(o.out)) return false; }
        else if (a == "--open-url") { if (!value(o.openUrl)) return false; }
        else if (a == "--touches") { if (!value(o.touches)) return false; }
        else if (a == "--export") { if (!value(o.exportDir)) return false; }
        else if (a == "--record") {
            std::string span;
            if (!value(span)) return false;
            auto parsed = RecordingScript::parseSpan(span);
            if (!parsed) {
                why = "--record " + parsed.error().message;
                return false;
            }
            o.record = *parsed;
        }
        else if (a == "--seconds") {
            std::string n;
            if (!value(n)) return false;
            const auto seconds = foundation::decimalNumber(n);
            if (!seconds || !(*seconds > 0) || *seconds > 86400) {
                why = "--seconds wants a number of seconds above 0 (at most 86400), such as 20 or 2.5";
                return false;
            }
            o.seconds = seconds;
        } else {
            why = "unknown option " + a;
            return false;
        }
    }
    if (!o.exportDir.empty() && !o.record) {
        why = "--export needs --record";
        return false;
    }
    if (o.record && o.seconds && *o.seconds < o.record->stop) {
        why = "--record stops after the run's --seconds";
        return false;
    }
    return true;
}

// The loader calls this once every library is loaded, before any of them
// (or this program's own objects) starts up: an interrupt or a termination
// request from then on ends the run through its terminate path, with its
// summary, however early it comes.
void takeEndSignalsEarly(int, char**, char**) { EndSignalPipe::installEarly(); }
__attribute__((section(".preinit_array"), used)) void (*const kTakeEndSignalsEarly)(int, char**, char**) =
    takeEndSignalsEarly;

}  // namespace

int main(int argc, char** argv) {
    // Takes over the pipe and handler installed before the libraries started.
    EndSignalPipe signals;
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
    return runMainCommand(opts, signals);
}
