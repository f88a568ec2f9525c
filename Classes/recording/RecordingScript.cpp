#include "Classes/recording/RecordingScript.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <system_error>

#include "Classes/recording/AnimRecording.h"
#include "Classes/recording/FolderLock.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"

namespace fs = std::filesystem;

namespace {

// A copy is written as ".<its file name>.part-<random>" until it is whole;
// the file it replaces is kept as ".<its file name>.previous-<random>" until
// every copy has its name.
constexpr const char* kCopyingTag = "part";
constexpr const char* kPreviousTag = "previous";

std::string seconds(double s) {
    std::ostringstream out;
    out << s;
    return out.str();
}

bool parseSeconds(const std::string& text, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(out);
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
                                 "wants 0 <= START < STOP <= " + seconds(kMaxSeconds) + " (app seconds)"};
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
    if (!startDue_)
        errors_.push_back("the run ended before the press at " + seconds(span_.start) + " s that starts the recording");
    else if (pressedStart_ && !stopDue_)
        errors_.push_back("the run ended before the press at " + seconds(span_.stop) + " s that stops the recording" +
                          (exportFolder_ ? "; nothing was exported" : ""));
}

void RecordingScript::pressAtStart() {
    startDue_ = true;
    const std::string at = "at " + seconds(span_.start) + " s ";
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
            errors_.push_back("at " + seconds(span_.stop) + " s no record button was on show");
            return;
        }
        pressedStop_ = !AnimRecording::sharedRecording()->isRecording();
        if (!pressedStop_) {
            errors_.push_back("at " + seconds(span_.stop) + " s the record button did not stop the recording");
            return;
        }
    }
    recording = AnimRecording::sharedRecording();
    if (recording->isAnimationReplay()) recordedSeconds_ = recording->recordingTime();
    if (exportFolder_) exportRecording();
    else if (!recordedSeconds_) errors_.push_back("no finished recording (" + whyLetGo() + ")");
}

std::string RecordingScript::whyLetGo() const {
    if (!coveredAtStart_.empty())
        return coveredAtStart_ + " covered the character screen at " + seconds(span_.start) +
               " s and kept the recording from starting";
    return "it ended before " + seconds(span_.stop) + " s and was let go";
}

void RecordingScript::exportRecording() {
    auto recording = AnimRecording::sharedRecording();
    if (!recording->isAnimationReplay() || recording->imagePaths().empty()) {
        errors_.push_back("no finished recording to export (" + whyLetGo() + ")");
        return;
    }
    recording->setCancelVideoConversion(false);
    recording->writeFilesForVideoEncoding({});
    if (recording->videoConvertStatus() != AnimRecording::kVideoConvertFinished) {
        const foundation::OptError why = recording->videoConvertFailure();
        errors_.push_back("the export failed: " + (why ? why->message : "no reason given"));
        return;
    }
    std::error_code ec;
    fs::create_directories(*exportFolder_, ec);
    if (ec) {
        errors_.push_back("cannot create " + exportFolder_->string() + ": " + ec.message());
        return;
    }
    // This instance's own files, the video first: never what another
    // instance is writing beside them.
    const std::vector<fs::path> files = recording->exportedFiles();
    if (files.empty()) {
        errors_.push_back("the export failed: its files are gone");
        return;
    }
    if (copyIntoExportFolder(files)) exportedLength_ = recording->exportedLength();
}

// Each copy is written under a name of its own beside its place and takes
// its name only once every copy is whole and on the disk; a file it
// replaces is kept under a name of its own too until every copy has its
// name. A write or a rename failing puts back what the folder held before,
// and a run killed while the copies are written leaves it as it was, never
// a short copy under a file's name. Only a kill between the renames
// (microseconds) can leave some files new and the others old, or, where
// the file system gives no second names, a file moved aside from a place
// still empty, which the next export puts back first.
bool RecordingScript::copyIntoExportFolder(const std::vector<fs::path>& files) {
    // Every run copying into the folder holds it shared. What cut-off copies
    // left is cleared only by a run that holds it alone: else it may be
    // another run's copies in progress.
    FolderLock lock(*exportFolder_);
    if (lock.tryAlone()) removeCutOffCopies(files);
    lock.share();
    std::vector<StagedCopy> copies;
    if (!stageCopies(files, copies) || !placeCopies(copies)) {
        putBack(copies);
        (void)foundation::syncFolder(*exportFolder_);
        return false;
    }
    std::error_code ignored;
    for (const auto& copy : copies) {
        if (!copy.previous.empty()) fs::remove(copy.previous, ignored);
        exported_.push_back(copy.to);
    }
    // The names on the disk too: a power cut after this leaves the copies.
    if (auto synced = foundation::syncFolder(*exportFolder_); synced.isError())
        foundation::Log::write("Recording: " + synced.error().message);
    return true;
}

void RecordingScript::removeCutOffCopies(const std::vector<fs::path>& files) {
    struct Leftover {
        fs::path path;
        fs::path place;
        bool previous;
    };
    std::vector<Leftover> cutOff;
    std::error_code listed;
    for (fs::directory_iterator it(*exportFolder_, listed), end; !listed && it != end; it.increment(listed))
        for (const auto& from : files)
            for (const char* tag : {kCopyingTag, kPreviousTag})
                if (foundation::isUniqueSibling(it->path(), *exportFolder_ / from.filename(), tag))
                    cutOff.push_back(
                        {it->path(), *exportFolder_ / from.filename(), std::strcmp(tag, kPreviousTag) == 0});
    for (const auto& left : cutOff) {
        std::error_code ec;
        if (left.previous && fs::symlink_status(left.place, ec).type() == fs::file_type::not_found &&
            std::rename(left.path.c_str(), left.place.c_str()) == 0)
            continue;
        fs::remove(left.path, ec);
    }
}

bool RecordingScript::stageCopies(const std::vector<fs::path>& files, std::vector<StagedCopy>& copies) {
    for (const auto& from : files) {
        const fs::path to = *exportFolder_ / from.filename();
        copies.push_back({foundation::uniqueSibling(to, kCopyingTag), to, {}, false, false});
        // (Flushed to the disk before it answers.)
        if (auto copied = foundation::copyFile(from, copies.back().staged); copied.isError()) {
            errors_.push_back("cannot copy " + from.filename().string() + " to " + exportFolder_->string() + ": " +
                              std::strerror(static_cast<int>(copied.error().code)));
            return false;
        }
    }
    return true;
}

bool RecordingScript::keepPrevious(StagedCopy& copy) {
    // The file in its place stays reachable under a second name; the rename
    // then replaces it in one step. Where the file system gives no second
    // names it is moved aside instead, and its place stays empty until the
    // copy takes it.
    std::error_code ec;
    const fs::file_type there = fs::symlink_status(copy.to, ec).type();
    if (there == fs::file_type::not_found || there == fs::file_type::directory || ec) return true;
    const fs::path previous = foundation::uniqueSibling(copy.to, kPreviousTag);
    const auto kept = foundation::secondName(copy.to, previous, foundation::NoSecondName::Move);
    if (kept.isError()) {
        errors_.push_back("cannot keep what " + copy.to.string() + " holds: " +
                          std::strerror(static_cast<int>(kept.error().code)));
        return false;
    }
    copy.movedAside = kept.value();
    copy.previous = previous;
    return true;
}

bool RecordingScript::placeCopies(std::vector<StagedCopy>& copies) {
    for (auto& copy : copies) {
        if (!keepPrevious(copy)) return false;
        if (std::rename(copy.staged.c_str(), copy.to.c_str()) != 0) {
            const int error = errno;
            errors_.push_back("cannot name the copy " + copy.to.string() + ": " + std::strerror(error));
            return false;
        }
        copy.placed = true;
    }
    return true;
}

void RecordingScript::putBack(std::vector<StagedCopy>& copies) {
    std::error_code ignored;
    for (auto& copy : copies) {
        if (!copy.placed) {
            fs::remove(copy.staged, ignored);
            // An untouched place: the second name of what it holds goes.
            if (!copy.movedAside) {
                if (!copy.previous.empty()) fs::remove(copy.previous, ignored);
                continue;
            }
        }
        std::string why;
        if (copy.previous.empty()) {
            std::error_code ec;
            if (!fs::remove(copy.to, ec) && ec) why = ec.message();
        } else if (std::rename(copy.previous.c_str(), copy.to.c_str()) != 0) {
            const int error = errno;
            why = std::strerror(error);
        }
        if (why.empty()) continue;
        errors_.push_back("cannot put back what " + copy.to.string() + " held before: " + why);
        if (copy.placed) exported_.push_back(copy.to);
    }
}

bool RecordingScript::exportDone() const { return exportFolder_ && !exported_.empty() && errors_.empty(); }
