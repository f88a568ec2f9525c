#pragma once

// The summary of a `zibbo` command's run, printed when the app has ended and
// written to "summary.txt": the device and home, the window, app time, the
// first-run preparation and the launch, what the character screen heard and
// answered, the touches and the screens they led to, the launch URL, the
// recording and the snapshots; and the command's exit status with the
// reasons it is not 0.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "Classes/app/MainCommand.h"
#include "platform/foundation/Error.h"

namespace audio {
class WavSink;
}
namespace foundation {
struct DeviceProfile;
}
class OutsideUrls;
class RecordingScript;
class ScreenJournal;
class TouchScript;
class TouchScriptPlayer;
class WindowSnapshots;

// What a run saw, read when it ended. The pointed-to parts are the run's
// own; a null one was not part of the run.
struct MainCommandOutcome {
    const foundation::DeviceProfile* device = nullptr;
    std::string home;
    // The window: a desktop one, else headless (with why when a window was
    // asked for and could not open).
    bool hadDesktop = false;
    bool windowed = false;
    std::string desktopNote;
    bool closed = false;
    // App time.
    double appTime = 0;
    bool fast = false;
    bool interrupted = false;
    int audioLate = 0;
    // The first-run preparation (when it was needed) and the launch.
    bool prepared = false;
    foundation::OptError preparationFailure;
    // The start waited for the first-run lock another start held and found
    // nothing left to prepare: that start prepared the home meanwhile
    // (preparedByAnother), or the home was prepared before (foundPrepared).
    bool preparedByAnother = false;
    bool foundPrepared = false;
    bool launched = false;
    // Why one of the home's folders could not be made at the start.
    foundation::OptError homeFolderError;
    // Why the preferences could not be stored when the run ended.
    foundation::OptError preferencesError;
    // The character screen's voice.
    bool screenListened = false;
    int heard = 0;
    int answered = 0;
    // An input device was there when the run ended (a microphone file always is).
    bool microphoneFound = true;
    // Microphone input lost on its way to the voice engine, over the run.
    std::uint64_t inputFramesLost = 0;
    double inputSecondsLost = 0;
    foundation::OptError microphoneError;
    // Why the microphone file, once it played, could not be read to its end.
    foundation::OptError microphoneReadFailure;
    const audio::WavSink* speaker = nullptr;
    foundation::OptError speakerError;
    // Without a speaker file: the machine had no sound device, so what the
    // app played (the answers too) played to none.
    bool noSoundDevice = false;
    // Without a speaker file: the SDL audio driver the app played on
    // ("dummy" plays to nothing); empty when it played on none.
    std::string speakerDriver;
    // The touches and the screens; the mouse's latest touch, in points and
    // app seconds on the touch script's clock.
    struct MouseTouch {
        double x = 0;
        double y = 0;
        double time = 0;
    };
    std::optional<MouseTouch> lastMouseTouch;
    // Why touches.log misses the touches from some line on.
    foundation::OptError touchesLogError;
    const TouchScript* script = nullptr;
    const TouchScriptPlayer* touches = nullptr;
    const ScreenJournal* journal = nullptr;
    // Where the launch URL led, and the URLs from elsewhere.
    std::string launchUrlOutcome;
    const OutsideUrls* outsideUrls = nullptr;
    bool listened = false;
    int urlsReceived = 0;
    std::string urlChannelNote;
    const RecordingScript* recording = nullptr;
    const WindowSnapshots* shots = nullptr;
    // The log file the launch put the app's log lines in, and how many
    // lines this run wrote there (detail lines left out).
    std::filesystem::path logFile;
    int logLines = 0;
    std::filesystem::path summaryPath;
    // Why the summary could not be written to `summaryPath`.
    foundation::OptError summaryError;
};

struct MainCommandSummary {
    std::string text;
    int exitStatus = 0;
};

MainCommandSummary summarizeMainCommand(const MainCommandOptions& o, const MainCommandOutcome& run);

// A launch URL as the command shows it: its query and fragment can carry a
// login's token, so they are left out.
std::string launchUrlAsShown(const std::string& url);
