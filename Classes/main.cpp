// Program entry: the `zibbo` command. Reads the options and runs the app
// (runMainCommand).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "Classes/app/EndSignalPipe.h"
#include "Classes/app/MainCommand.h"
#include "Classes/recording/RecordingScript.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/ErrorOr.h"
#include "platform/foundation/Text.h"

namespace {

// Help is kept apart from the inherited options because main answers it itself and returns before
// runMainCommand is reached.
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

// The command line's refusal, said with the usage and exit status 2.
constexpr const char* kOptionsErrorDomain = "zibbo.options";
// The one value serves twice: as the code inside the error parse returns and as the process's exit
// status in main, so changing it changes what calling scripts see.
enum OptionsErrorCode : long { kRefusedOptions = 2 };

// The options of the command line, or why they are refused.
foundation::ErrorOr<Options> parse(int argc, char** argv) {
    const auto refused = [](std::string why) {
        return foundation::Error{kOptionsErrorDomain, kRefusedOptions, std::move(why)};
    };
    Options o;
    // Starts at 1 to pass over the program's name. An option with a value moves i itself: for
    // "--seconds 5 --fast" the word at 1 is the option, value() steps to 2 for the 5, and the loop
    // goes on at 3.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Each call consumes a word of the command line through the captured i, so a branch may
        // call it once and only after its option matched. At the last word it refuses without
        // moving i.
        auto value = [&]() -> foundation::ErrorOr<std::string> {
            if (i + 1 >= argc) return refused(a + " needs a value");
            std::string given = argv[++i];
            // An unset variable in a script ("--home $DIR") must not stand
            // for the option's default: that would be the user's own data.
            if (given.empty()) return refused(a + " needs a value, not an empty one");
            return given;
        };
        // An option given twice keeps its last value, as each branch simply overwrites the field.
        // Paths are stored as given; whether a file can be opened is not looked at here.
        if (a == "--headless") o.headless = true;
        else if (a == "--fast") o.fast = true;
        else if (a == "--no-video-encoder") o.noVideoEncoder = true;
        else if (a == "--help" || a == "-h") o.help = true;
        else if (a == "--home") o.home = ZB_TRY(value());
        else if (a == "--device") {
            o.device = ZB_TRY(value());
            const auto& names = foundation::DeviceProfile::presetNames();
            if (std::find(names.begin(), names.end(), o.device) == names.end()) {
                std::string why = "--device " + o.device + " is none of the devices (";
                // The first name goes in bare and the others behind a comma, so names a, b and c
                // read "(a, b, c)".
                for (const auto& name : names) why += (name == names.front() ? "" : ", ") + name;
                return refused(why + ")");
            }
        }
        else if (a == "--config") o.config = ZB_TRY(value());
        else if (a == "--mic") o.mic = ZB_TRY(value());
        else if (a == "--speaker") o.speaker = ZB_TRY(value());
        else if (a == "--snapshots") o.snapshots = ZB_TRY(value());
        else if (a == "--out") o.out = ZB_TRY(value());
        else if (a == "--open-url") o.openUrl = ZB_TRY(value());
        else if (a == "--touches") o.touches = ZB_TRY(value());
        else if (a == "--export") o.exportDir = ZB_TRY(value());
        else if (a == "--record") {
            auto parsed = RecordingScript::parseSpan(ZB_TRY(value()));
            // The script's own message says what is wrong with the span; the option's name goes in
            // front so that the user knows which argument it is about.
            if (parsed.isError()) return refused("--record " + parsed.error().message);
            o.record = *parsed;
        }
        else if (a == "--seconds") {
            const auto seconds = foundation::decimalNumber(ZB_TRY(value()));
            // Writing the lower bound as a negated comparison also refuses a NaN, for which
            // "greater than" is false. 0 is refused, 0.5 and 86400 pass, 86400.5 is refused.
            if (!seconds || !(*seconds > 0) || *seconds > 86400)
                return refused("--seconds wants a number of seconds above 0 (at most 86400), such as 20 or 2.5");
            o.seconds = seconds;
        } else {
            return refused("unknown option " + a);
        }
    }
    // The environment's form of an empty --home: without --home it would
    // stand for the default home, the user's own data.
    if (o.home.empty()) {
        // home is empty here only when --home was not given, since value() refuses an empty word.
        // An unset variable gives null and passes, as does one with text; only one set to nothing
        // is refused.
        if (const char* env = std::getenv("ZIBBO_HOME"); env && !*env)
            return refused(
                "ZIBBO_HOME is set but empty: set it to the app home's folder, or unset it for the default home");
    }
    // The checks that compare options wait until the loop has ended, so that the order on the
    // command line does not matter.
    if (!o.exportDir.empty() && !o.record) return refused("--export needs --record");
    // Ending exactly at the stop is allowed: --record 2:5 goes with --seconds 5 but not with 4.9.
    // Without --seconds nothing is compared here.
    if (o.record && o.seconds && *o.seconds < o.record->stop)
        return refused("--record stops after the run's --seconds");
    return o;
}

// The loader calls this once every library is loaded, before any of them
// (or this program's own objects) starts up: an interrupt or a termination
// request from then on ends the run through its terminate path, with its
// summary, however early it comes.
void takeEndSignalsEarly(int, char**, char**) { EndSignalPipe::installEarly(); }
// The dynamic loader runs the functions listed in this section before any constructor, and only
// for the executable itself, so this must be linked into the program and not into a shared
// library. Nothing refers to the pointer by name; `used` keeps the compiler from dropping it.
__attribute__((section(".preinit_array"), used)) void (*const kTakeEndSignalsEarly)(int, char**, char**) =
    takeEndSignalsEarly;

}  // namespace

int main(int argc, char** argv) {
    // Takes over the pipe and handler installed before the libraries started.
    EndSignalPipe signals;
    auto opts = parse(argc, argv);
    if (opts.isError()) {
        std::fprintf(stderr, "zibbo: %s\n%s", opts.error().message.c_str(), kUsage);
        return kRefusedOptions;
    }
    // Help is looked at only after the whole line was accepted, so --help beside an unknown option
    // still ends as a refusal.
    if (opts->help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // signals was made first and outlives this call, so the handler's pipe stays in place for the
    // whole run. What the run returns becomes the exit status.
    return runMainCommand(*opts, signals);
}
