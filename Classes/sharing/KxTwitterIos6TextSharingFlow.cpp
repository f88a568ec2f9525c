/*
 * Publishes a text flow through the newer sharing controller, reporting the start before the post
 * and then finish or cancel from the sent flag; there is no error path.
 */
#include "Classes/sharing/KxTwitterIos6TextSharingFlow.h"

#include "KxMarketing/UI/KxViewController.h"

KxTwitterIos6TextSharingFlow::KxTwitterIos6TextSharingFlow() : twitterSharingController_(std::make_shared<KxIos6SharingController>(2)) {}

bool KxTwitterIos6TextSharingFlow::isAvailable() const { return twitterSharingController_->isAvailable(); }

void KxTwitterIos6TextSharingFlow::publishWithFeedback(KxTaskFeedbackPtr feedback, std::shared_ptr<KxViewController> screen) {
    if (feedback) feedback->onStart();
    // Holds its own copy of the feedback, so it can run after this method has returned.
    auto done = [feedback](bool sent) {
        if (!feedback) return;
        if (sent) feedback->onFinish(std::any());
        else feedback->onCancel();
    };
    twitterSharingController_->postStatus(message().value_or(""), shareLink(), std::move(screen), done);
}
