#pragma once

// Turns an upload request's reports into task feedback: the first attempt's
// start is onStart (a retry after a time-out reports no second start), a
// finish is onFinish with the request, a cancel (the client's code 4) is
// onCancel and any other failure onError with the client's error; progress
// is passed on when it changed. The base of the uploaders and post helpers.
// Main thread.

#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "Classes/sharing/feedback/KxTaskFeedback.h"
#include "platform/foundation/Error.h"
#include "platform/net/UploadRequest.h"

class KxTaskFeedbackHttpRequestDelegate : public net::UploadRequestDelegate {
public:
    KxTaskFeedbackHttpRequestDelegate() = default;
    explicit KxTaskFeedbackHttpRequestDelegate(KxTaskFeedbackPtr feedback) : feedback_(std::move(feedback)) {}

    const KxTaskFeedbackPtr& feedback() const { return feedback_; }
    void setFeedback(KxTaskFeedbackPtr feedback) { feedback_ = std::move(feedback); }
    float lastProgress() const { return lastProgress_; }

    void requestStarted(net::UploadRequest& request) override;
    // onFinish with the request (a std::shared_ptr<net::UploadRequest>).
    void requestFinished(net::UploadRequest& request) override;
    void requestFailed(net::UploadRequest& request) override;
    void setProgress(net::UploadRequest& request, float progress) override;

protected:
    using AnswerReader = std::variant<std::string, foundation::Error> (*)(const std::string& answer);
    // Feedback passed on to `feedback`: progress where it answers progress,
    // and a finished upload's answer read by `readAnswer` into a link
    // (onFinish) or an error. `release` runs first on every end.
    static KxTaskFeedbackPtr answerReadingFeedback(KxTaskFeedbackPtr feedback, std::function<void()> release,
                                                   AnswerReader readAnswer);

private:
    KxTaskFeedbackPtr feedback_;
    float lastProgress_ = 0.0f;
};
