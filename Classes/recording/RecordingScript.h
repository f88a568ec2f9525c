#pragma once

// A scripted session recording for the main command (`--record START:STOP`,
// `--export DIR`): the record button is pressed at START app seconds after
// start() and again at STOP (unless the recording has ended by then, at its
// limit); then, when a folder was named, the stopped recording is exported
// (MPEG-4 where the device writes it, else MJPEG AVI) and the files the
// export wrote ("AR_Video.mp4" with "AR_Audio.wav", or "AR_Video.avi") are
// copied into the folder and placed together by ExportPlacing: never a new
// video beside an old sound, and a run cut off on the way is finished by the
// next placing there or the next start.
//
// The export runs on the main thread, so whatever the run does next (a
// touch script's tap on the sharing screen) finds it done, and a sharing
// flow shares the same file without exporting again. Only while another
// process holds the lock of a folder it puts files in does the export
// return to the main loop, going on once the folder is free or its wait is
// over (app time standing still, foundation::LockWaitContext::holdAppTime):
// what the loop serves meanwhile never runs inside the export. The files
// copied are this instance's own (AnimRecording::exportedFiles), whatever
// other instances on the home export meanwhile. Main thread.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/recording/AnimRecording.h"
#include "Classes/recording/ExportPlacing.h"
#include "platform/foundation/ErrorOr.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/WeakFactory.h"

class RecordingScript : public foundation::RunLoopTarget {
public:
    static constexpr const char* kErrorDomain = "zibbo.record";
    // The latest press a script may ask for, in app seconds.
    static constexpr double kMaxSeconds = 86400;

    struct Span {
        double start = 0;
        double stop = 0;
    };
    // "START:STOP" in app seconds, 0 <= START < STOP <= kMaxSeconds.
    static foundation::ErrorOr<Span> parseSpan(const std::string& text);

    // `pressRecord` presses the record button; false when there is no button
    // to press (no character screen on show).
    RecordingScript(Span span, std::function<bool()> pressRecord, std::optional<std::filesystem::path> exportFolder);

    // What covers the character screen now, front-most last (none: nothing
    // does). A recording that a press under a cover could not start is
    // said to have been kept from starting by what covered it.
    void setCoverCheck(std::function<std::vector<std::string>()> covering) { covering_ = std::move(covering); }

    // Schedules both presses on the main loop's clock from now.
    void start();
    // The run ends: a press whose time never came is an error ("the run
    // ended before the press at 9 s that stops the recording"), and an
    // export waiting for a folder ends with the failure of its wait.
    void finish();
    // Whether the export has begun and is not over (it waits for a folder).
    bool exporting() const { return exporting_; }

    bool pressedStart() const { return pressedStart_; }
    bool pressedStop() const { return pressedStop_; }
    // Seconds recorded, once stopped.
    std::optional<double> recordedSeconds() const { return recordedSeconds_; }
    // Seconds of listening the recording left out between the presses (the
    // character's answer follows what came before), once stopped.
    double listeningLeftOut() const { return listeningLeftOut_; }
    // The copies in the export folder, once exported (none when the copying
    // failed and the folder got back what it held).
    const std::vector<std::filesystem::path>& exportedFiles() const { return exported_; }
    // What they hold (the export's whole seconds of sound and pictures and
    // its end card), once every copy is in the folder.
    const std::optional<AnimRecording::ExportedLength>& exportedLength() const { return exportedLength_; }
    // What went wrong, one line each ("at 6 s the recording had already
    // ended", "the export failed: cannot write AR_Video.avi", ...).
    const std::vector<std::string>& errors() const { return errors_; }
    // What did not go as asked yet kept the run going, one line each: a
    // recording that ended (at its limit) before the press that would stop
    // it, what the placing in the export folder said that did not stop the
    // export (a journal it kept aside, a second name it could not remove).
    const std::vector<std::string>& notes() const { return notes_; }
    // The export folder was named and holds the exported video.
    bool exportDone() const;

private:
    void pressAtStart();
    void pressAtStop();
    void exportRecording();
    // The rest of the export once the recording has been exported.
    void exportWritten();
    // Why the recording pressed at the start was not there to stop.
    std::string whyLetGo() const;
    // Copies the files into the export folder, each taking its name there
    // only once all are whole; `then` gets false when one could not be put
    // there, with what the folder held before put back (from the main loop
    // where the folder's lock was waited for there).
    void copyIntoExportFolder(const std::vector<std::filesystem::path>& files, std::function<void(bool copied)> then);

    Span span_;
    std::function<bool()> pressRecord_;
    std::function<std::vector<std::string>()> covering_;
    std::string coveredAtStart_;  // what covered the character screen at the start's press
    std::optional<std::filesystem::path> exportFolder_;
    bool startDue_ = false;
    bool stopDue_ = false;
    bool pressedStart_ = false;
    bool pressedStop_ = false;
    std::optional<double> recordedSeconds_;
    double listeningLeftOut_ = 0;
    std::vector<std::filesystem::path> exported_;
    std::optional<AnimRecording::ExportedLength> exportedLength_;
    std::vector<std::string> errors_;
    std::vector<std::string> notes_;
    bool exporting_ = false;
    // The recording being exported, while it is.
    std::shared_ptr<AnimRecording> exportedRecording_;
    // The copies' placing in the export folder.
    ExportPlacing placing_;
    // Last: the recording's answer finds the script gone.
    foundation::WeakFactory<RecordingScript> weakFactory_{this};
};
