/*
 * Translates upload request callbacks into task feedback calls, and builds the feedback that turns
 * a finished upload's raw answer into a link or an error. The finished request travels inside a
 * std::any, which the answer-reading block unpacks again.
 */
#include "Classes/sharing/feedback/KxTaskFeedbackHttpRequestDelegate.h"

#include <any>

#include "Classes/sharing/feedback/KxBlockProgressTaskFeedback.h"

void KxTaskFeedbackHttpRequestDelegate::requestStarted(net::UploadRequest& request) {
    // A retry after a time-out starts the same work again: not a new start.
    if (feedback_ && request.retryCount() == 0) feedback_->onStart();
}

void KxTaskFeedbackHttpRequestDelegate::requestFinished(net::UploadRequest& request) {
    if (feedback_) feedback_->onFinish(std::any(request.shared_from_this()));
}

void KxTaskFeedbackHttpRequestDelegate::requestFailed(net::UploadRequest& request) {
    if (!feedback_) return;
    // A failure without an error still gets one, so the listener is told of an end.
    const foundation::Error error = request.error().value_or(
        foundation::Error{net::kUploadRequestErrorDomain, net::kUploadConnectionFailure, "unknown http error"});
    if (error.domain == net::kUploadRequestErrorDomain && error.code == net::kUploadCancelled)
        feedback_->onCancel();
    else
        feedback_->onError(error);
}

void KxTaskFeedbackHttpRequestDelegate::setProgress(net::UploadRequest&, float progress) {
    // lastProgress_ starts at 0, so the reports 0, 0.5, 0.5, 1 reach the feedback as 0.5 and 1.
    if (!feedback_ || !feedback_->answersProgressChange() || progress == lastProgress_) return;
    lastProgress_ = progress;
    feedback_->onProgressChange(progress);
}

KxTaskFeedbackPtr KxTaskFeedbackHttpRequestDelegate::answerReadingFeedback(KxTaskFeedbackPtr feedback,
                                                                           std::function<void()> release,
                                                                           AnswerReader readAnswer) {
    return KxBlockProgressTaskFeedback::relay(
        feedback, std::move(release), [feedback, readAnswer](const std::any& result) {
            // The pointer form of any_cast gives null on another type instead of throwing; a
            // missing request is then read as an empty answer, leaving the verdict to readAnswer.
            auto* request = std::any_cast<std::shared_ptr<net::UploadRequest>>(&result);
            const auto outcome = readAnswer(request && *request ? (*request)->responseData() : std::string());
            if (!feedback) return;
            if (auto* link = std::get_if<std::string>(&outcome)) feedback->onFinish(std::any(*link));
            else feedback->onError(std::get<foundation::Error>(outcome));
        });
}
