/*
 * Plays one recording by the clock: two timed calls press the record button at the span's ends,
 * and with an export folder the result is then encoded and placed there. Each stage leaves flags
 * that the next ones and finish() read, to tell what happened and what the run's end cut off.
 * After each press the shared recording is asked whether the press took. The export goes on
 * through callbacks, from the encoding to exportWritten() to the placing's answer. Failures
 * collect in errors_, and mere remarks in notes_.
 */
#include "Classes/recording/RecordingScript.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Classes/recording/AnimRecording.h"
#include "platform/foundation/BindWeak.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/LockWaitContext.h"
#include "platform/foundation/Text.h"

using foundation::secondsText;

namespace fs = std::filesystem;

foundation::ErrorOr<RecordingScript::Span> RecordingScript::parseSpan(const std::string& text) {
    const auto colon = text.find(':');
    const bool split = colon != std::string::npos;
    // Without a colon both halves stay empty, so a missing colon and a bad number end in the same
    // message.
    const auto start = split ? foundation::decimalNumber(text.substr(0, colon)) : std::nullopt;
    const auto stop = split ? foundation::decimalNumber(text.substr(colon + 1)) : std::nullopt;
    if (!start || !stop)
        return foundation::Error{kErrorDomain, 1, "wants START:STOP in app seconds, e.g. 1:6"};
    const Span span{*start, *stop};
    // Equal ends are refused too: 3:3 would record nothing.
    if (span.start < 0 || span.stop <= span.start || span.stop > kMaxSeconds)
        return foundation::Error{kErrorDomain, 1,
                                 "wants 0 <= START < STOP <= " + secondsText(kMaxSeconds) + " (app seconds)"};
    return span;
}

RecordingScript::RecordingScript(Span span, std::function<bool()> pressRecord,
                                 std::optional<fs::path> exportFolder)
    : span_(span), pressRecord_(std::move(pressRecord)), exportFolder_(std::move(exportFolder)) {}

// Both delays run from this call, not from one press to the next: 1:6 presses at 1 and at 6, a
// recording of about 5 seconds.
void RecordingScript::start() {
    performAfter("start", span_.start, [this] { pressAtStart(); });
    performAfter("stop", span_.stop, [this] { pressAtStop(); });
}

void RecordingScript::finish() {
    // First of all, so that no press still pending can come after the run has been judged.
    cancelAllCalls();
    // An export waiting for a folder: its wait ends with the run.
    if (exporting_) foundation::LockWaitContext::current().endHeldWaits();
    // exporting_ is read afresh here: if ending the waits has already run the placing's callback,
    // the export is over and has left an error of its own.
    if (exporting_) errors_.push_back("the run ended before the export was over");
    // At most one of these two is added. A start that came due but failed has its own error
    // already, so the missing stop is not reported on top of it.
    if (!startDue_)
        errors_.push_back("the run ended before the press at " + secondsText(span_.start) +
                          " s that starts the recording");
    else if (pressedStart_ && !stopDue_)
        errors_.push_back("the run ended before the press at " + secondsText(span_.stop) +
                          " s that stops the recording" + (exportFolder_ ? "; nothing was exported" : ""));
}

void RecordingScript::pressAtStart() {
    // Set before anything can return, so that finish() does not report a press that came due and
    // failed as one that never came.
    startDue_ = true;
    const std::string at = "at " + secondsText(span_.start) + " s ";
    auto recording = AnimRecording::sharedRecording();
    if (recording->isRecording()) return errors_.push_back(at + "a recording was already running");
    // Noted before the press and not an error in itself. whyLetGo() uses it later if no finished
    // recording turns up.
    if (covering_)
        for (const auto& name : covering_()) coveredAtStart_ += (coveredAtStart_.empty() ? "" : ", ") + name;
    if (!pressRecord_ || !pressRecord_()) return errors_.push_back(at + "no record button was on show");
    // Asks for the shared recording again, since the press may have put another in its place.
    pressedStart_ = AnimRecording::sharedRecording()->isRecording();
    if (!pressedStart_) errors_.push_back(at + "the record button did not start a recording");
}

void RecordingScript::pressAtStop() {
    stopDue_ = true;
    // The failed start is already in errors_.
    if (!pressedStart_) return;
    auto recording = AnimRecording::sharedRecording();
    // The same button starts and stops, so it is pressed only while a recording runs; after an
    // early end a press could start a new one.
    const bool endedBefore = !recording->isRecording();
    if (!endedBefore) {
        const std::string at = "at " + secondsText(span_.stop) + " s ";
        if (!pressRecord_ || !pressRecord_()) return errors_.push_back(at + "no record button was on show");
        pressedStop_ = !AnimRecording::sharedRecording()->isRecording();
        if (!pressedStop_) return errors_.push_back(at + "the record button did not stop the recording");
    }
    recording = AnimRecording::sharedRecording();
    // Otherwise recordedSeconds_ stays empty, which is how the end of this method knows that there
    // is no finished recording.
    if (recording->isAnimationReplay()) {
        recordedSeconds_ = recording->recordingTime();
        listeningLeftOut_ = recording->listeningLeftOut();
        // Shorter than asked: the screen stops a recording at its limit.
        if (endedBefore) {
            const int limit = maxRecordingSeconds().load();
            // The 0.05 s allows for a length just under the limit: with a limit of 30, 29.96 s
            // counts as reaching it and 29.9 s does not.
            notes_.push_back(*recordedSeconds_ + 0.05 >= limit
                                 ? "the recording ended at its limit of " + std::to_string(limit) +
                                       " s, before the press at " + secondsText(span_.stop) + " s"
                                 : "the recording had already stopped before the press at " +
                                       secondsText(span_.stop) + " s");
        }
    }
    // exportRecording() reports a missing recording itself, so the error is added once either way.
    if (exportFolder_) exportRecording();
    else if (!recordedSeconds_) errors_.push_back("no finished recording (" + whyLetGo() + ")");
}

std::string RecordingScript::whyLetGo() const {
    if (!coveredAtStart_.empty())
        return coveredAtStart_ + " covered the character screen at " + secondsText(span_.start) +
               " s and kept the recording from starting";
    return "it ended before " + secondsText(span_.stop) + " s and was let go";
}

void RecordingScript::exportRecording() {
    auto recording = AnimRecording::sharedRecording();
    if (!recording->isAnimationReplay() || recording->imagePaths().empty())
        return errors_.push_back("no finished recording to export (" + whyLetGo() + ")");
    recording->setCancelVideoConversion(false);
    // Set before the encoding is asked for, because exportWritten() is what clears it.
    exporting_ = true;
    // Kept until the export is over: a switch of apps meanwhile lets the
    // shared recording go, and with it a wait the export is in.
    exportedRecording_ = recording;
    // Bound weakly, so an encoding that outlives this script does not call into it.
    recording->writeFilesForVideoEncoding({},
                                          foundation::bindWeak(weakFactory_.handle(), &RecordingScript::exportWritten));
}

void RecordingScript::exportWritten() {
    // Every way out of the export goes through here once, so exporting_ and the hold on the
    // recording end together.
    const auto over = [this](const std::string& error = {}) {
        if (!error.empty()) errors_.push_back(error);
        exporting_ = false;
        exportedRecording_.reset();
    };
    // A hold of its own, passed on to the callback below, because over() lets go of the member.
    const std::shared_ptr<AnimRecording> recording = exportedRecording_;
    if (recording->videoConvertStatus() != AnimRecording::kVideoConvertFinished) {
        const foundation::OptError why = recording->videoConvertFailure();
        return over("the export failed: " + (why ? why->message : "no reason given"));
    }
    if (auto made = foundation::createFolders(*exportFolder_); made.isError()) return over(made.error().message);
    // This instance's own files, the video first: never what another
    // instance is writing beside them.
    const std::vector<fs::path> files = recording->exportedFiles();
    if (files.empty()) return over("the export failed: its files are gone");
    // A failed copy has put its reason in errors_ already, so over() gets no text. The length is
    // taken only for files that were really placed.
    copyIntoExportFolder(files, [this, recording, over](bool copied) {
        if (copied) exportedLength_ = recording->exportedLength();
        over();
    });
}

// One run at a time places in the folder (ExportPlacing holds it alone from
// its first copy to its last name). Another process that keeps the folder
// longer than AnimRecording::kExportFolderWaitSeconds, or until the run
// ends, fails the export; the main loop goes on while it waits, outside the
// export.
void RecordingScript::copyIntoExportFolder(const std::vector<fs::path>& files, std::function<void(bool)> then) {
    ExportPlacing::Request request;
    request.folder = *exportFolder_;
    request.files = files;
    request.bound = AnimRecording::kExportFolderWaitSeconds;
    // The placing's lines go into notes() besides the log.
    request.say = [this](const std::string& line) { notes_.push_back(line); };
    // Capturing `this` is sound because placing_ is a member, and its waits are cancelled when it
    // ends.
    placing_.place(std::move(request), [this, then = std::move(then)](auto placed) {
        if (placed.isError()) {
            errors_.push_back(placed.error().message);
            return then(false);
        }
        exported_ = placed.releaseValue();
        then(true);
    });
}

// One error from any stage, even the start press, makes this false although files were placed.
// Notes do not count.
bool RecordingScript::exportDone() const { return exportFolder_ && !exported_.empty() && errors_.empty(); }
