/*
 * Publishes a text flow by handing its message and link to the tweet controller and turning the
 * sent flag into feedback: start first, then finish or cancel, with no error path.
 */
#include "Classes/sharing/KxTwitterIos5TextSharingFlow.h"

#include "KxMarketing/UI/KxViewController.h"

KxTwitterIos5TextSharingFlow::KxTwitterIos5TextSharingFlow() : twitterSharingController_(std::make_shared<KxTwitterSharingController>()) {}

bool KxTwitterIos5TextSharingFlow::isAvailable() const { return twitterSharingController_->isAvailable(); }

void KxTwitterIos5TextSharingFlow::publishWithFeedback(KxTaskFeedbackPtr feedback, std::shared_ptr<KxViewController> screen) {
    if (feedback) feedback->onStart();
    // Captures the feedback by value so that the callback can outlive this call.
    auto done = [feedback](bool sent) {
        if (!feedback) return;
        if (sent) feedback->onFinish(std::any());
        else feedback->onCancel();
    };
    twitterSharingController_->postStatus(message().value_or(""), shareLink(), std::move(screen), done);
}
