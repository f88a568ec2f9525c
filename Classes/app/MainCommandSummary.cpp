/*
 * Turns what a finished run left in its MainCommandOutcome into the text people read and the exit
 * status the command ends with. Three writers append to one stream in a fixed order, so the text
 * reads from the device down to the log, and failures() then goes over the same outcome once more
 * to pick out what makes the status 1. The two passes are separate: a "warning:" line in the text
 * does not by itself change the status, and a new kind of failure has to be added to both. Nothing
 * here writes a file or changes the outcome.
 */
#include "Classes/app/MainCommandSummary.h"

#include <cstdio>
#include <sstream>
#include <vector>

#include "Classes/recording/AnimRecording.h"
#include "Classes/recording/RecordingScript.h"
#include "Classes/shell/OutsideUrls.h"
#include "Classes/shell/ScreenJournal.h"
#include "Classes/shell/TouchScript.h"
#include "Classes/shell/WindowSnapshots.h"
#include "platform/audio/WavSink.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Text.h"

using foundation::secondsText;

namespace {

// The device, the window, app time, the preparation, the launch, the voice.
void writeRunLines(std::ostream& summary, const MainCommandOptions& o, const MainCommandOutcome& run) {
    // The device must be set even for a run that never reached its launch, since these lines are
    // written without a null check.
    const auto& dev = *run.device;
    summary << "zibbo: device " << dev.model << " (" << dev.screenWidth << "x" << dev.screenHeight
            << " points, scale " << dev.scale << "), home " << run.home << "\n";
    if (run.hadDesktop) summary << "window: desktop" << (run.closed ? " (closed by the user)" : "") << "\n";
    else if (run.windowed) summary << "window: none, headless (" << run.desktopNote << ")\n";
    else summary << "window: none, headless\n";
    // App time goes out with the stream's default six significant digits, so 12.3456789 appears as
    // 12.3457; the other times in the summary go through secondsText.
    summary << "app time: " << run.appTime << " s" << (run.fast ? " (fast)" : "")
            << (run.interrupted ? " (ended by a signal)" : "") << "\n";
    // Falling behind is only reported here; failures() does not look at it, so the exit status can
    // still be 0.
    if (run.audioLate > 0)
        summary << "warning: the microphone or speaker file fell behind app time in " << run.audioLate << " step(s)\n";
    if (const auto& home = run.homeFolderError) summary << "warning: the home's folders: " << home->message << "\n";
    summary << "first-run preparation: ";
    // The order of the cases matters: `prepared` false hides the rest, a failure wins over both
    // kinds of waiting, and "ran" is what remains when none of them applies.
    if (!run.prepared) summary << "not needed\n";
    else if (const auto& failure = run.preparationFailure) summary << "failed: " << failure->message << "\n";
    else if (run.preparedByAnother) summary << "done by another start on this home, which this one waited for\n";
    else if (run.foundPrepared) summary << "not needed, found prepared after waiting for another start on this home\n";
    else summary << "ran\n";
    summary << "launch: " << (run.launched ? "done" : "not reached") << "\n";
    if (const auto& preferences = run.preferencesError)
        summary << "warning: preferences cannot be stored, the next start begins with the defaults again: "
                << preferences->message << "\n";
    // A headless run without a microphone file gets no such line, yet failures() still counts its
    // microphone errors.
    if (!o.mic.empty() || run.hadDesktop) {
        summary << "heard from " << (o.mic.empty() ? std::string("the microphone") : o.mic) << ": ";
        // microphoneFound tells how things stood when the run ended, so it only explains a count
        // of zero: a device gone at the end after 3 utterances still gives "3 utterance(s)". The
        // notes after this chain are independent of it and of each other, and can all follow on
        // the one line.
        if (!run.screenListened) summary << "nothing, the character screen did not listen";
        else if (!run.microphoneFound && run.heard == 0) summary << "nothing, there was no microphone";
        else summary << run.heard << " utterance(s), answered " << run.answered;
        if (run.inputFramesLost > 0)
            summary << ", lost " << run.inputFramesLost << " frame(s) of its input ("
                    << secondsText(run.inputSecondsLost, 2) << " s)";
        if (run.microphoneError)
            summary << " (the microphone could not be read: " << run.microphoneError->message << ")";
        if (run.microphoneReadFailure)
            summary << " (the microphone file played silence where it could not be read: "
                    << run.microphoneReadFailure->message << ")";
        summary << "\n";
    }
    // The first case that fits wins: a speaker file, then a missing sound device, then the "dummy"
    // driver, which has to be tested before the general driver case or it would be shown as the
    // machine's sound device. A headless run that fits none of them gets no speaker line.
    if (run.speaker)
        summary << "speaker: " << run.speaker->path().string()
                << (run.speakerError ? " (" + run.speakerError->message + ")" : "") << "\n";
    else if (run.noSoundDevice && run.hadDesktop)
        summary << "speaker: none, there was no sound device, so the answers were not heard\n";
    else if (run.noSoundDevice)
        summary << "speaker: none: headless without --speaker the app plays on the machine's sound device, and "
                   "there was none, so the answers were not heard (--speaker FILE.wav keeps them in a file)\n";
    else if (run.speakerDriver == "dummy")
        summary << "speaker: SDL's dummy audio driver (SDL_AUDIODRIVER=dummy), which plays to nothing, so the "
                   "answers were not heard\n";
    else if (!run.speakerDriver.empty())
        summary << "speaker: the machine's sound device (SDL audio driver \"" << run.speakerDriver << "\")\n";
    else if (run.hadDesktop)
        summary << "speaker: nothing was played\n";
}

// The touches, the screens they led to and the banner.
void writeScreenLines(std::ostream& summary, const MainCommandOptions& o, const MainCommandOutcome& run) {
    // Touches and journal are read for every run, with or without a touch script, so both pointers
    // must be set; the script is needed only when a touch file was named.
    const TouchScriptPlayer& touches = *run.touches;
    const ScreenJournal& journal = *run.journal;
    if (!o.touches.empty()) {
        summary << "touches: " << touches.touchesSent() << " of " << run.script->touchCount() << " from "
                << o.touches << "\n";
        for (const auto& w : touches.warnings()) summary << "warning: touches: " << w << "\n";
        if (const auto& log = run.touchesLogError)
            summary << "warning: touches.log: " << log->message << "\n";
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
    // The later of the script's last touch and the mouse's.
    const auto& scripted = touches.lastSent();
    const auto& mouse = run.lastMouseTouch;
    // Either touch may be missing. The mouse wins when it is the only one or when the times are
    // equal: script at 4.0 s and mouse at 4.0 s gives the mouse's. The test for a missing scripted
    // touch comes first, so its time is never read when there is none.
    if (scripted || mouse) {
        const bool byMouse = mouse && (!scripted || mouse->time >= scripted->time);
        const double at = byMouse ? mouse->time : scripted->time;
        // Filled only for a mouse touch and read only in that same case, so it may stay
        // uninitialized otherwise. Points are rounded to whole numbers.
        char where[64];
        if (byMouse) std::snprintf(where, sizeof where, "(%.0f, %.0f)", mouse->x, mouse->y);
        summary << "last touch: "
                << (byMouse ? std::string("the mouse's at ") + where : "the script's \"" + scripted->what + "\"")
                << " at " << secondsText(at, 2) << " s, ";
        // The journal is asked with the time of the chosen touch, so both must count seconds on
        // the same clock for the answer to belong to it.
        if (auto answer = journal.touchAnswerAfter(at))
            summary << "answered by the animation \"" << answer->name << "\" at " << secondsText(answer->time, 2)
                    << " s\n";
        else
            summary << "no animation started for it\n";
    }
}

// The launch URL, the URLs that left the app and came from elsewhere, the
// recording and the snapshots.
void writeOutputLines(std::ostream& summary, const MainCommandOptions& o, const MainCommandOutcome& run) {
    // The URL goes through launchUrlAsShown because this text is also kept in a file.
    if (!o.openUrl.empty())
        summary << "launch URL: " << launchUrlAsShown(o.openUrl) << ": " << run.launchUrlOutcome << "\n";
    const OutsideUrls* outsideUrls = run.outsideUrls;
    if (outsideUrls && outsideUrls->count() > 0)
        summary << "opened outside the app: " << outsideUrls->count() << " URL(s), listed in "
                << outsideUrls->path().string() << "\n";
    if (outsideUrls && outsideUrls->error())
        summary << "warning: a URL to open outside the app was not listed: " << outsideUrls->error()->message << "\n";
    if (run.listened) summary << "launch URLs from other starts: " << run.urlsReceived << "\n";
    else summary << "launch URLs from other starts: not listened for (" << run.urlChannelNote << ")\n";
    if (const RecordingScript* recording = run.recording) {
        // A recording in the outcome implies that the options hold its start and stop; `o.record`
        // is read on that condition. The range is the one asked for, and what was really recorded
        // follows only if there is a length to tell.
        summary << "recording: " << o.record->start << " s to " << o.record->stop << " s";
        if (auto recorded = recording->recordedSeconds()) {
            summary << ", " << secondsText(*recorded, 2) << " s recorded";
            // The recording waits while Zibbo listens, and his answer
            // follows what came before.
            if (recording->listeningLeftOut() >= 0.005)
                summary << " (left out: " << secondsText(recording->listeningLeftOut(), 2)
                        << " s while Zibbo listened to the microphone)";
        }
        // The export holds whole seconds of it, and an end card after the
        // pictures where it has one: what its files hold, as they were written.
        if (const auto& held = recording->exportedLength()) {
            summary << " (exported in whole seconds: " << secondsText(held->soundSeconds(), 2)
                    << " s of sound, the video "
                    << secondsText(held->pictureSeconds(), 2) << " s";
            if (held->endCardFrames > 0)
                summary << " plus a " << secondsText(held->endCardSeconds(), 2) << " s end card";
            summary << ")";
        }
        summary << "\n";
        for (const auto& f : recording->exportedFiles()) summary << "exported: " << f.string() << "\n";
        // Notes and errors look alike in the text, but only errors can turn up among the reasons
        // for a non-zero status.
        for (const auto& n : recording->notes()) summary << "warning: recording: " << n << "\n";
        for (const auto& e : recording->errors()) summary << "warning: recording: " << e << "\n";
    }
    // A snapshot error is shown beside the count and leaves the exit status alone.
    if (const WindowSnapshots* shots = run.shots) {
        summary << "snapshots: " << shots->count() << " in " << o.snapshots;
        if (shots->error()) summary << " (" << shots->error()->message << ")";
        summary << "\n";
    }
    if (run.logLines > 0)
        summary << "log: " << run.logLines << " line(s) from this run in " << run.logFile.string()
                << "\n";
}

// Why the command's exit status is not 0 (none: it is 0).
std::vector<std::string> failures(const MainCommandOptions& o, const MainCommandOutcome& run) {
    const RecordingScript* recording = run.recording;
    // Without a recording there is nothing to miss. With one, a recorded length is required, and a
    // finished export too if an export folder was given. When this is false `recording` is
    // therefore not null, which the block below relies on.
    const bool recordedAsAsked =
        !recording || (recording->recordedSeconds() && (o.exportDir.empty() || recording->exportDone()));
    std::vector<std::string> found;
    // A failed preparation counts only through the launch it prevented; it is not a reason of its
    // own.
    if (!run.launched)
        found.push_back(run.preparationFailure ? "the launch was not reached: the first-run preparation failed"
                                               : "the launch was not reached");
    if (run.homeFolderError) found.push_back("the home's folders could not be made: " + run.homeFolderError->message);
    if (run.preferencesError) found.push_back("the preferences could not be stored: " + run.preferencesError->message);
    if (run.microphoneError)
        found.push_back("the microphone file could not be read: " + run.microphoneError->message);
    if (run.microphoneReadFailure)
        found.push_back("the microphone file could not be read to its end: " + run.microphoneReadFailure->message);
    if (run.speakerError) found.push_back("the speaker file: " + run.speakerError->message);
    if (!recordedAsAsked) {
        // The general sentence stands in when the recording gave no error, so that a missing
        // recording always yields at least one reason and the status cannot stay 0.
        if (recording->errors().empty()) found.push_back("the recording was not made as asked");
        for (const auto& e : recording->errors()) found.push_back("recording: " + e);
    }
    if (run.summaryError) found.push_back("the summary could not be written: " + run.summaryError->message);
    // A signal alone is a normal way to end a run and keeps status 0. It is added last, and only
    // as a possible explanation beside other reasons, so this check must stay after all of them.
    if (run.interrupted && !found.empty())
        found.push_back("the run was ended by a signal at " + secondsText(run.appTime, 2) + " s");
    return found;
}

}  // namespace

// Works from its arguments alone, so it can be called again with the same outcome. That matters
// for summaryError: a failed write is known only after a first text exists, and only a text built
// afterwards can carry the failure and its status 1.
MainCommandSummary summarizeMainCommand(const MainCommandOptions& o, const MainCommandOutcome& run) {
    std::ostringstream summary;
    writeRunLines(summary, o, run);
    writeScreenLines(summary, o, run);
    writeOutputLines(summary, o, run);
    const std::vector<std::string> why = failures(o, run);
    // Reasons are joined in the order failures() found them: none gives "exit status: 0", two give
    // "exit status: 1 (first; second)".
    summary << "exit status: " << (why.empty() ? 0 : 1);
    for (size_t i = 0; i < why.size(); ++i) summary << (i ? "; " : " (") << why[i];
    summary << (why.empty() ? "" : ")") << "\n";
    if (run.summaryError) summary << "summary: not written to " << run.summaryPath.string() << "\n";
    else summary << "summary: " << run.summaryPath.string() << "\n";
    return {summary.str(), why.empty() ? 0 : 1};
}

std::string launchUrlAsShown(const std::string& url) {
    const size_t cut = url.find_first_of("?#");
    return cut == std::string::npos ? url : url.substr(0, cut) + " (the rest left out)";
}
