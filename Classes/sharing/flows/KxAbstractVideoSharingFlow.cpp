/*
 * Runs the recorder's video export for a sharing flow and reports its outcome. convertWithFeedback
 * posts the export to a worker, whose reply enters doneConvertingVideo on the flow; a good export
 * ends in finishedConvertingVideo after a delay, a bad one in failedConvertingVideo at once. The
 * feedback travels along as an argument, while the cancel flag is read from the flow at the very
 * end.
 */
#include "Classes/sharing/flows/KxAbstractVideoSharingFlow.h"

#include <filesystem>

#include "Classes/recording/AnimRecording.h"
#include "platform/foundation/BindWeak.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/WorkerThreads.h"

namespace {
constexpr const char* kFinishCall = "finishedConvertingVideo";
}  // namespace

// The recorder's progress receiver: holds the flow weakly, so an export that
// outlives its flow reports to nobody.
class KxAbstractVideoSharingFlow::ProgressReceiver : public VideoConvertProgressDelegate {
public:
    // A plain pointer is needed because the flow builds this in its constructor, where
    // weak_from_this() is still empty.
    explicit ProgressReceiver(KxAbstractVideoSharingFlow* flow) : flow_(flow) {}
    void updateConvertProgress(float value) override {
        if (flow_) flow_->updateConvertProgress(value);
    }
    void forget() { flow_ = nullptr; }

private:
    KxAbstractVideoSharingFlow* flow_;  // main thread only; cleared by the flow's destructor
};

KxAbstractVideoSharingFlow::KxAbstractVideoSharingFlow()
    : progressReceiver_(std::make_shared<ProgressReceiver>(this)) {
    shareFile_ = AnimRecording::sharedRecording()->videoRecordingPath().string();
}

KxAbstractVideoSharingFlow::~KxAbstractVideoSharingFlow() {
    // The recorder's side may keep the receiver alive after the flow is gone, so its pointer has
    // to be cleared here.
    progressReceiver_->forget();
    foundation::RunLoop::main().cancelAll(this);
}

void KxAbstractVideoSharingFlow::saveDataToDictionary(nlohmann::json& dictionary) const {
    KxAbstractSharingFlow::saveDataToDictionary(dictionary);
    saveProperty(shareFile_, "shareFile", dictionary);
    saveProperty(videoTitle_, "videoTitle", dictionary);
}

void KxAbstractVideoSharingFlow::restoreDataFromDictionary(const nlohmann::json& dictionary) {
    KxAbstractSharingFlow::restoreDataFromDictionary(dictionary);
    if (auto v = loadTextForKey("shareFile", dictionary)) shareFile_ = v;
    if (auto v = loadTextForKey("videoTitle", dictionary)) videoTitle_ = v;
}

bool KxAbstractVideoSharingFlow::shouldConvert() const { return !AnimRecording::sharedRecording()->isVideoProcessed(); }

void KxAbstractVideoSharingFlow::convertWithFeedback(KxTaskFeedbackPtr feedback) {
    convertingTaskFeedback_ = feedback;
    // Both cancel marks, the flow's and the recorder's, are reset before the export is posted; one
    // left from an earlier run would otherwise affect this one.
    convertingCanceled_ = false;
    std::shared_ptr<AnimRecording> recorder = AnimRecording::sharedRecording();
    recorder->setCancelVideoConversion(false);
    std::weak_ptr<VideoConvertProgressDelegate> receiver = progressReceiver_;
    foundation::WorkerThreads::shared().postTaskAndReplyWithResult(
        [recorder, receiver] {
            recorder->writeFilesForVideoEncoding(receiver);
            // The export's own verdict; a failed or cancelled export may not
            // leave a file, but one that left a file is not necessarily done.
            return recorder->videoConvertStatus() == AnimRecording::kVideoConvertFinished;
        },
        foundation::bindWeak(weak_from_this(), [feedback](KxAbstractSharingFlow& flow, bool finished) {
            // The weak pointer is of the base type, where enable_shared_from_this sits; the cast
            // holds because it was taken from this very object.
            static_cast<KxAbstractVideoSharingFlow&>(flow).doneConvertingVideo(feedback, finished);
        }));
}

void KxAbstractVideoSharingFlow::cancelConverting() {
    // This asks the export to stop but reports nothing itself; onCancel follows when the
    // conversion's outcome is delivered.
    AnimRecording::sharedRecording()->setCancelVideoConversion(true);
    convertingCanceled_ = true;
}

bool KxAbstractVideoSharingFlow::isFinishingConversion() const {
    // The owner and name must match those given to performAfter, or the waiting outcome is not
    // found.
    return foundation::RunLoop::main().hasPending(this, kFinishCall);
}

void KxAbstractVideoSharingFlow::updateConvertProgress(float value) {
    if (convertingTaskFeedback_ && convertingTaskFeedback_->answersProgressChange())
        convertingTaskFeedback_->onProgressChange(value);
}

void KxAbstractVideoSharingFlow::doneConvertingVideo(const KxTaskFeedbackPtr& feedback, bool exported) {
    std::error_code ec;
    // Done only when the export says so and its file is there: a file left by
    // a failed export is no video to share.
    if (!exported || !shareFile_ || !std::filesystem::is_regular_file(*shareFile_, ec)) {
        // A failure is reported at once, without the kFinishDelay wait.
        failedConvertingVideo(feedback);
        return;
    }
    // Brings the listener to full progress before the wait, whatever value the export reported
    // last.
    if (feedback && feedback->answersProgressChange()) feedback->onProgressChange(1.0f);
    std::weak_ptr<KxAbstractSharingFlow> weak = weak_from_this();
    foundation::RunLoop::main().performAfter(this, kFinishCall, kFinishDelay, [weak, feedback] {
        // The flow may be destroyed during the wait, so it is locked again; if it is gone, no
        // outcome is reported.
        if (auto flow = std::static_pointer_cast<KxAbstractVideoSharingFlow>(weak.lock()))
            flow->finishedConvertingVideo(feedback);
    });
}

void KxAbstractVideoSharingFlow::finishedConvertingVideo(const KxTaskFeedbackPtr& feedback) {
    // The stored feedback is released before the listener is called, so a listener that starts a
    // new conversion from its callback does not have its feedback cleared afterwards.
    endConversion(feedback);
    if (!feedback) return;
    // The flag is read after the wait, so a cancel 0.1 s after a successful export still gives
    // onCancel, although progress 1 was already reported.
    if (convertingCanceled_)
        feedback->onCancel();
    else
        feedback->onFinish(shareFile_ ? std::any(*shareFile_) : std::any());
}

void KxAbstractVideoSharingFlow::failedConvertingVideo(const KxTaskFeedbackPtr& feedback) {
    endConversion(feedback);
    if (!feedback) return;
    if (convertingCanceled_)
        feedback->onCancel();
    else
        feedback->onError(foundation::Error{kConvertErrorDomain, kConvertErrorCode, kConvertErrorDomain});
}

void KxAbstractVideoSharingFlow::endConversion(const KxTaskFeedbackPtr& feedback) {
    // If conversion B has replaced A's feedback, A's late end finds a different pointer and leaves
    // B's progress reports running.
    if (convertingTaskFeedback_ == feedback) convertingTaskFeedback_.reset();
}
