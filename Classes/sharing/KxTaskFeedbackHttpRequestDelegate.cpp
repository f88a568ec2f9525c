/*
 * Translates upload request callbacks into task feedback calls; without a feedback object nothing
 * is passed on. A failed request ends in onCancel or onError, depending on the error's domain and
 * code.
 */
#include "Classes/sharing/KxTaskFeedbackHttpRequestDelegate.h"

void KxTaskFeedbackHttpRequestDelegate::requestStarted(net::UploadRequest& request) {
    // A retry after a time-out starts the same work again: not a new start.
    if (feedback_ && request.retryCount() == 0) feedback_->onStart();
}

void KxTaskFeedbackHttpRequestDelegate::requestFinished(net::UploadRequest& request) {
    if (feedback_) feedback_->onFinish(std::any(request.shared_from_this()));
}

void KxTaskFeedbackHttpRequestDelegate::requestFailed(net::UploadRequest& request) {
    if (!feedback_) return;
    // A failure that carries no error is reported as a connection failure, so onError still gets a
    // domain, code and text.
    const foundation::Error error = request.error().value_or(
        foundation::Error{net::kUploadRequestErrorDomain, net::kUploadConnectionFailure, "unknown http error"});
    if (error.domain == net::kUploadRequestErrorDomain && error.code == net::kUploadCancelled)
        feedback_->onCancel();
    else
        feedback_->onError(error);
}

void KxTaskFeedbackHttpRequestDelegate::setProgress(net::UploadRequest&, float progress) {
    // A value equal to the last one reported is dropped; lastProgress_ changes only when a report
    // goes out.
    if (!feedback_ || !feedback_->answersProgressChange() || progress == lastProgress_) return;
    lastProgress_ = progress;
    feedback_->onProgressChange(progress);
}
