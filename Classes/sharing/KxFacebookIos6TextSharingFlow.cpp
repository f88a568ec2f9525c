/*
 * Hands the message and the link to the Facebook sharing controller and reports its answer, sent
 * or not sent, to the feedback.
 */
#include "Classes/sharing/KxFacebookIos6TextSharingFlow.h"

#include "KxMarketing/UI/KxViewController.h"

KxFacebookIos6TextSharingFlow::KxFacebookIos6TextSharingFlow() : facebookSharingController_(std::make_shared<KxIos6SharingController>(1)) {}

bool KxFacebookIos6TextSharingFlow::isAvailable() const { return facebookSharingController_->isAvailable(); }

void KxFacebookIos6TextSharingFlow::publishWithFeedback(KxTaskFeedbackPtr feedback, std::shared_ptr<KxViewController> screen) {
    if (feedback) feedback->onStart();
    // Holds the feedback by value, so it stays alive for as long as the controller keeps this
    // callback.
    auto done = [feedback](bool sent) {
        if (!feedback) return;
        if (sent) feedback->onFinish(std::any());
        else feedback->onCancel();
    };
    facebookSharingController_->postStatus(message().value_or(""), shareLink(), std::move(screen), done);
}
