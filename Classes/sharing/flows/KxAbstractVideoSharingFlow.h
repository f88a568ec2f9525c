#pragma once

// The base of the video flows: shares the session recorder's export and runs
// the convert stage. The export runs on a worker thread; progress comes
// back on the main thread, and the outcome 0.3 s after the export returned:
// onFinish with the file when the export finished (status 2) and left its
// file, onCancel when the flow was cancelled meanwhile, else onError with
// code 1. The conversion never reports onStart. Main thread, except the
// export's task, which only calls the recorder.

#include <memory>

#include "Classes/recording/VideoConvertProgressDelegate.h"
#include "Classes/sharing/flows/KxAbstractSharingFlow.h"

class KxAbstractVideoSharingFlow : public KxAbstractSharingFlow {
public:
    static constexpr const char* kClassName = "KxAbstractVideoSharingFlow";
    static constexpr const char* kConvertErrorDomain =
        "Video file not encoded. Not enough space on the device, encoding has been canceled, or unknown error "
        "occurred";
    static constexpr long kConvertErrorCode = 1;
    // From the export's return to the outcome.
    static constexpr double kFinishDelay = 0.3;

    // shareFile starts as the shared recorder's video path.
    KxAbstractVideoSharingFlow();
    ~KxAbstractVideoSharingFlow() override;

    const char* className() const override { return kClassName; }
    void saveDataToDictionary(nlohmann::json& dictionary) const override;
    void restoreDataFromDictionary(const nlohmann::json& dictionary) override;

    unsigned shareType() const override { return KxShareTypeVideo; }
    // Until the recorder holds a processed video.
    bool shouldConvert() const override;
    void convertWithFeedback(KxTaskFeedbackPtr feedback) override;
    void cancelConverting() override;
    void setShareFile(const std::optional<std::string>& path) override { shareFile_ = path; }

    const std::optional<std::string>& shareFile() const { return shareFile_; }
    const std::optional<std::string>& videoTitle() const { return videoTitle_; }
    void setVideoTitle(const std::optional<std::string>& title) { videoTitle_ = title; }
    bool convertingCanceled() const { return convertingCanceled_; }
    const KxTaskFeedbackPtr& convertingTaskFeedback() const { return convertingTaskFeedback_; }

    // Whether the export is over and the outcome waits its 0.3 s.
    bool isFinishingConversion() const;

    // The recorder's progress (main thread): passed to the conversion's
    // feedback when it answers progress.
    void updateConvertProgress(float value);

private:
    class ProgressReceiver;
    void doneConvertingVideo(const KxTaskFeedbackPtr& feedback, bool exported);
    void finishedConvertingVideo(const KxTaskFeedbackPtr& feedback);
    void failedConvertingVideo(const KxTaskFeedbackPtr& feedback);
    void endConversion(const KxTaskFeedbackPtr& feedback);

    bool convertingCanceled_ = false;
    std::optional<std::string> shareFile_;
    std::optional<std::string> videoTitle_;
    KxTaskFeedbackPtr convertingTaskFeedback_;
    std::shared_ptr<ProgressReceiver> progressReceiver_;
};
