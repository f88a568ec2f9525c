#pragma once

// A scripted session recording for the main command (`--record START:STOP`,
// `--export DIR`): the record button is pressed at START app seconds after
// start() and at STOP (unless the recording ended by then, at its limit);
// with a folder, the stopped recording is exported and this instance's files
// ("AR_Video.mp4" with "AR_Audio.wav", or "AR_Video.avi") are copied there and
// placed together by ExportPlacing: never a new video beside an old sound, and
// a run cut off on the way is finished by the next placing there or start.
//
// The export runs on the main thread, so what the run does next (a tap on
// the sharing screen) finds it done and shares the same file. Only while
// another process holds the lock of a folder it puts files in does it return
// to the main loop, going on once the folder is free or the wait is over (app
// time held, foundation::LockWaitContext::holdAppTime): what the loop serves
// meanwhile never runs inside the export. Main thread.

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

    // What covers the character screen now, front-most last; a recording a
    // press under a cover could not start is said to have been kept by it.
    void setCoverCheck(std::function<std::vector<std::string>()> covering) { covering_ = std::move(covering); }

    // Schedules both presses on the main loop's clock from now.
    void start();
    // The run ends: a press whose time never came is an error, and an export
    // waiting for a folder ends with its wait's failure.
    void finish();
    // Whether the export has begun and is not over (it waits for a folder).
    bool exporting() const { return exporting_; }

    bool pressedStart() const { return pressedStart_; }
    bool pressedStop() const { return pressedStop_; }
    // Seconds recorded, once stopped.
    std::optional<double> recordedSeconds() const { return recordedSeconds_; }
    // Seconds of listening left out between the presses, once stopped.
    double listeningLeftOut() const { return listeningLeftOut_; }
    // The copies in the export folder, once exported (none when copying failed).
    const std::vector<std::filesystem::path>& exportedFiles() const { return exported_; }
    // What they hold, once every copy is in the folder.
    const std::optional<AnimRecording::ExportedLength>& exportedLength() const { return exportedLength_; }
    // What went wrong, one line each ("at 6 s the recording had already
    // ended", "the export failed: cannot write AR_Video.avi", ...).
    const std::vector<std::string>& errors() const { return errors_; }
    // What did not go as asked yet kept the run going, one line each: a
    // recording that ended at its limit before its stop press, what the
    // placing said without failing (a journal kept aside, a name left).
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
    // Copies the files into the export folder, taking their names once all
    // are whole; `then` gets false when one could not be put there (the folder
    // as it was), from the main loop where the folder's lock was waited for.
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
    std::shared_ptr<AnimRecording> exportedRecording_;  // while it is exported
    ExportPlacing placing_;
    // Last: the recording's answer finds the script gone.
    foundation::WeakFactory<RecordingScript> weakFactory_{this};
};
