#include "Classes/recording/RecordingScript.h"

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <system_error>

#include "Classes/recording/AnimRecording.h"

namespace fs = std::filesystem;

namespace {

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
    else if (!recordedSeconds_)
        errors_.push_back("no finished recording (it ended before " + seconds(span_.stop) + " s and was let go)");
}

void RecordingScript::exportRecording() {
    auto recording = AnimRecording::sharedRecording();
    if (!recording->isAnimationReplay() || recording->imagePaths().empty()) {
        errors_.push_back("no finished recording to export (it ended before " + seconds(span_.stop) +
                          " s and was let go)");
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
    // The video first, then whatever else the export wrote beside it.
    std::vector<fs::path> files{recording->videoRecordingPath()};
    for (fs::directory_iterator it(AnimRecording::documentsPathAR(), ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file() && it->path() != files.front()) files.push_back(it->path());
    for (const auto& from : files) {
        const fs::path to = *exportFolder_ / from.filename();
        fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            errors_.push_back("cannot copy " + from.filename().string() + " to " + exportFolder_->string() + ": " +
                              ec.message());
            return;
        }
        exported_.push_back(to);
    }
}

bool RecordingScript::exportDone() const { return exportFolder_ && !exported_.empty() && errors_.empty(); }
