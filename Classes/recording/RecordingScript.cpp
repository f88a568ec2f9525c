#include "Classes/recording/RecordingScript.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "Classes/recording/AnimRecording.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/FileIdentity.h"
#include "platform/foundation/FileLock.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/LockWaitContext.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"

using foundation::secondsText;

namespace fs = std::filesystem;

namespace {

// The folder of the home's placing records.
fs::path placingRecords() { return foundation::AppHome::caches() / RecordingScript::kPlacingRecordsFolder; }

// The record of the placings in the export folder of identity `folder`:
// named after it, so that the runs that place in one folder (one at a
// time, under its lock) share it and no two folders do.
fs::path placingRecordOf(const foundation::FileIdentity& folder) {
    return placingRecords() / ("placing-" + folder.text());
}

// A record's first line, then "home <identity of the records folder>",
// "folder <identity of the export folder>" and the folder's absolute path:
// a record whose home line is not this home's records folder was not
// written by this home (one of an earlier form, one copied from another
// home), and one whose folder is not the folder at the path now names a
// folder that is gone.
constexpr const char* kPlacingRecordHeader = "export placing record 1";

struct PlacingRecord {
    foundation::FileIdentity home;
    foundation::FileIdentity folder;
    fs::path path;
};

std::string placingRecordText(const PlacingRecord& record) {
    return std::string(kPlacingRecordHeader) + "\nhome " + record.home.text() + "\nfolder " + record.folder.text() +
           "\n" + record.path.string();
}

std::optional<PlacingRecord> parsePlacingRecord(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos) return std::nullopt;
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    if (lines[0] != kPlacingRecordHeader || lines[1].rfind("home ", 0) != 0 || lines[2].rfind("folder ", 0) != 0)
        return std::nullopt;
    const auto home = foundation::FileIdentity::fromText(std::string_view(lines[1]).substr(5));
    const auto folder = foundation::FileIdentity::fromText(std::string_view(lines[2]).substr(7));
    const fs::path path(text.substr(at));
    if (!home || !folder || !path.is_absolute()) return std::nullopt;
    return PlacingRecord{*home, *folder, path};
}

// The longest record.
constexpr std::size_t kPlacingRecordBytes = 4096 + 128;

// Writes the home's record of a placing in `folder`: its path, or why not.
foundation::ErrorOr<fs::path> writePlacingRecord(const fs::path& folder) {
    auto identity = foundation::FileIdentity::at(folder);
    if (identity.isError()) {
        const int err = static_cast<int>(identity.error().code);
        return foundation::Error{RecordingScript::kErrorDomain, err,
                                 "cannot record the export into " + folder.string() + ": " + std::strerror(err)};
    }
    ZB_TRY(foundation::createFolders(placingRecords()));
    const foundation::FileIdentity home = ZB_TRY(foundation::FileIdentity::at(placingRecords()));
    const fs::path record = placingRecordOf(identity.value());
    const PlacingRecord written{home, identity.value(), fs::absolute(folder).lexically_normal()};
    ZB_TRY(foundation::writeFileAtomically(record, placingRecordText(written), 0600));
    return record;
}

bool parseSeconds(const std::string& text, double& out) {
    const auto value = foundation::decimalNumber(text);
    if (value) out = *value;
    return value.has_value();
}

}  // namespace

foundation::ErrorOr<RecordingScript::Span> RecordingScript::parseSpan(const std::string& text) {
    const auto colon = text.find(':');
    Span span;
    if (colon == std::string::npos || !parseSeconds(text.substr(0, colon), span.start) ||
        !parseSeconds(text.substr(colon + 1), span.stop))
        return foundation::Error{kErrorDomain, 1, "wants START:STOP in app seconds, e.g. 1:6"};
    if (span.start < 0 || span.stop <= span.start || span.stop > kMaxSeconds)
        return foundation::Error{kErrorDomain, 1,
                                 "wants 0 <= START < STOP <= " + secondsText(kMaxSeconds) + " (app seconds)"};
    return span;
}

RecordingScript::RecordingScript(Span span, std::function<bool()> pressRecord,
                                 std::optional<fs::path> exportFolder)
    : span_(span), pressRecord_(std::move(pressRecord)), exportFolder_(std::move(exportFolder)) {}

void RecordingScript::start() {
    performAfter("start", span_.start, [this] { pressAtStart(); });
    performAfter("stop", span_.stop, [this] { pressAtStop(); });
}

void RecordingScript::finish() {
    cancelAllCalls();
    // An export waiting for a folder: its wait ends with the run.
    if (exporting_) foundation::LockWaitContext::current().endHeldWaits();
    if (exporting_) errors_.push_back("the run ended before the export was over");
    if (!startDue_)
        errors_.push_back("the run ended before the press at " + secondsText(span_.start) +
                          " s that starts the recording");
    else if (pressedStart_ && !stopDue_)
        errors_.push_back("the run ended before the press at " + secondsText(span_.stop) +
                          " s that stops the recording" + (exportFolder_ ? "; nothing was exported" : ""));
}

void RecordingScript::pressAtStart() {
    startDue_ = true;
    const std::string at = "at " + secondsText(span_.start) + " s ";
    auto recording = AnimRecording::sharedRecording();
    if (recording->isRecording()) {
        errors_.push_back(at + "a recording was already running");
        return;
    }
    if (covering_)
        for (const auto& name : covering_()) coveredAtStart_ += (coveredAtStart_.empty() ? "" : ", ") + name;
    if (!pressRecord_ || !pressRecord_()) {
        errors_.push_back(at + "no record button was on show");
        return;
    }
    pressedStart_ = AnimRecording::sharedRecording()->isRecording();
    if (!pressedStart_) errors_.push_back(at + "the record button did not start a recording");
}

void RecordingScript::pressAtStop() {
    stopDue_ = true;
    if (!pressedStart_) return;
    auto recording = AnimRecording::sharedRecording();
    if (recording->isRecording()) {
        if (!pressRecord_ || !pressRecord_()) {
            errors_.push_back("at " + secondsText(span_.stop) + " s no record button was on show");
            return;
        }
        pressedStop_ = !AnimRecording::sharedRecording()->isRecording();
        if (!pressedStop_) {
            errors_.push_back("at " + secondsText(span_.stop) + " s the record button did not stop the recording");
            return;
        }
    }
    recording = AnimRecording::sharedRecording();
    if (recording->isAnimationReplay()) {
        recordedSeconds_ = recording->recordingTime();
        listeningLeftOut_ = recording->listeningLeftOut();
    }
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
    if (!recording->isAnimationReplay() || recording->imagePaths().empty()) {
        errors_.push_back("no finished recording to export (" + whyLetGo() + ")");
        return;
    }
    recording->setCancelVideoConversion(false);
    exporting_ = true;
    // Kept until the export is over: a switch of apps meanwhile lets the
    // shared recording go, and with it a wait the export is in.
    exportedRecording_ = recording;
    recording->writeFilesForVideoEncoding({}, [this, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.expired()) exportWritten();
    });
}

void RecordingScript::exportWritten() {
    const auto over = [this] {
        exporting_ = false;
        exportedRecording_.reset();
    };
    const std::shared_ptr<AnimRecording> recording = exportedRecording_;
    if (recording->videoConvertStatus() != AnimRecording::kVideoConvertFinished) {
        const foundation::OptError why = recording->videoConvertFailure();
        errors_.push_back("the export failed: " + (why ? why->message : "no reason given"));
        return over();
    }
    if (auto made = foundation::createFolders(*exportFolder_); made.isError()) {
        errors_.push_back(made.error().message);
        return over();
    }
    // This instance's own files, the video first: never what another
    // instance is writing beside them.
    const std::vector<fs::path> files = recording->exportedFiles();
    if (files.empty()) {
        errors_.push_back("the export failed: its files are gone");
        return over();
    }
    copyIntoExportFolder(files, [this, recording, over](bool copied) {
        if (copied) exportedLength_ = recording->exportedLength();
        over();
    });
}

// Each copy is written under a name of its own beside its place and takes
// its name only once every copy is whole and on the disk, all of them in one
// placing (foundation::placeTogether): a write or a rename failing gives the
// folder back what it held, and a run killed at any step leaves a journal
// from which the next export into the folder finishes the placing or undoes
// it. One run at a time copies into the folder: it holds the folder alone
// from its first copy to its last name, so a second run's copies take their
// names after the first run's, whole. Another process that keeps the
// folder longer than AnimRecording::kExportFolderWaitSeconds, or until the
// run ends, fails the export; the main loop goes on while it waits, outside
// the export.
void RecordingScript::copyIntoExportFolder(const std::vector<fs::path>& files, std::function<void(bool)> then) {
    copyWaits_.holdThen(*exportFolder_, "to put the export in it", AnimRecording::kExportFolderWaitSeconds,
                        [this, files, then = std::move(then)](foundation::ErrorOr<foundation::FileLock> held) {
                            if (held.isError()) {
                                errors_.push_back(held.error().message);
                                return then(false);
                            }
                            then(copyHolding(files, held.value()));
                        });
}

bool RecordingScript::copyHolding(const std::vector<fs::path>& files, foundation::FileLock& lock) {
    // What a run cut off in the folder left: a placing it began is finished
    // (or undone), and copies it had not yet placed go.
    if (auto finished = foundation::finishPlacing(lock, AnimRecording::placedFileNames(), noteSaid());
        finished.isError()) {
        errors_.push_back(finished.error().message);
        return false;
    }
    // The home's record of this placing, on the disk before the first copy
    // and removed once the placing is over (a journal that stays keeps it):
    // a run killed on the way leaves it for the next start. Without it (a
    // home that cannot be written) only the next export into the folder
    // finishes such a placing.
    auto record = writePlacingRecord(*exportFolder_);
    if (record.isError()) {
        notes_.push_back(record.error().message + "; a start does not finish this export if it is cut off");
        foundation::Log::write("Recorder: " + notes_.back());
    }
    const auto placingOver = [&] {
        std::error_code ec;
        if (record.hasValue() && !fs::exists(*exportFolder_ / foundation::kPlacingJournalName, ec) && !ec)
            fs::remove(*record, ec);
    };
    std::vector<foundation::Placement> copies;
    if (!stageCopies(files, copies)) {
        std::error_code ignored;
        for (const auto& copy : copies) fs::remove(copy.staged, ignored);
        placingOver();
        return false;
    }
    auto placed = foundation::placeTogether(lock, copies, AnimRecording::placedFileNames(), noteSaid());
    placingOver();
    if (placed.isError()) {
        errors_.push_back(placed.error().message);
        return false;
    }
    for (const auto& copy : copies) exported_.push_back(copy.to);
    return true;
}

void RecordingScript::finishCutOffPlacings() {
    const fs::path records = placingRecords();
    // A record whose write a kill cut off before it took its name.
    (void)foundation::removeLeftoverTemporaries(records);
    const auto home = foundation::FileIdentity::at(records);
    if (home.isError()) return;
    std::vector<fs::path> left;
    std::error_code ec;
    for (fs::directory_iterator it(records, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().rfind("placing-", 0) == 0) left.push_back(it->path());
    for (const auto& record : left) {
        const auto said = [&](const std::string& what) { foundation::Log::write("Recorder: " + what); };
        const auto dropRecord = [&] {
            std::error_code ignored;
            fs::remove(record, ignored);
        };
        auto text = foundation::readFile(record, kPlacingRecordBytes);
        if (text.isError()) {
            said("cannot read the record of a cut-off export: " + text.error().message);
            continue;
        }
        const auto parsed = parsePlacingRecord(text.value());
        if (!parsed || parsed->home != home.value()) {
            said(record.string() + " is no record this home wrote; removed");
            dropRecord();
            continue;
        }
        const fs::path& folder = parsed->path;
        auto lock = foundation::FileLock::onFolder(folder);
        if (lock.isError()) {
            if (lock.error().code == ENOENT)
                dropRecord();  // the folder is gone, and the placing with it
            else
                said("cannot finish the export a cut-off run left in " + folder.string() + ": " +
                     lock.error().message);
            continue;
        }
        auto alone = lock->tryHold(foundation::FileLock::Mode::Alone);
        if (alone.isError()) {
            said("cannot finish the export a cut-off run left in " + folder.string() + ": " + alone.error().message);
            continue;
        }
        if (!alone.value()) continue;  // another instance places its copies there now
        // Only the folder the record was made for: another one at the name
        // since has its own record, or none.
        const auto now = foundation::FileIdentity::at(folder);
        if (placingRecordOf(parsed->folder) != record || now.isError() || now.value() != parsed->folder) {
            said(record.string() + " names " + folder.string() + ", another folder now; removed");
            dropRecord();
            continue;
        }
        auto finished = foundation::finishPlacing(*lock, AnimRecording::placedFileNames());
        if (finished.isError()) {
            said("cannot finish the export a cut-off run left in " + folder.string() + ": " + finished.error().message);
            continue;
        }
        if (finished->journalFinished)
            said("finished placing the export a cut-off run left in " + folder.string());
        else if (finished->leftoversRemoved)
            said("removed the copies a cut-off export left in " + folder.string());
        dropRecord();
    }
}

bool RecordingScript::stageCopies(const std::vector<fs::path>& files, std::vector<foundation::Placement>& copies) {
    for (const auto& from : files) {
        const fs::path to = *exportFolder_ / from.filename();
        copies.push_back({foundation::stagedNameFor(to), to});
        // placeTogether flushes each copy before it takes its name.
        if (auto copied = foundation::copyFile(from, copies.back().staged, foundation::Durability::Unsynced);
            copied.isError()) {
            errors_.push_back("cannot copy " + from.filename().string() + ": " + copied.error().message);
            return false;
        }
    }
    return true;
}

bool RecordingScript::exportDone() const { return exportFolder_ && !exported_.empty() && errors_.empty(); }
