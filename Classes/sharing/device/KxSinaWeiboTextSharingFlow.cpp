/*
 * Posts the message and link through a compose sheet controller and maps its yes-or-no answer to
 * onFinish or onCancel.
 */
#include "Classes/sharing/device/KxSinaWeiboTextSharingFlow.h"

#include "KxMarketing/UI/KxViewController.h"

// 3 is the controller's number for Sina Weibo.
KxSinaWeiboTextSharingFlow::KxSinaWeiboTextSharingFlow() : sinaWeiboSharingController_(std::make_shared<KxIos6SharingController>(3)) {}

bool KxSinaWeiboTextSharingFlow::isAvailable() const { return sinaWeiboSharingController_->isAvailable(); }

void KxSinaWeiboTextSharingFlow::publishWithFeedback(KxTaskFeedbackPtr feedback, std::shared_ptr<KxViewController> screen) {
    if (feedback) feedback->onStart();
    auto done = [feedback](bool sent) {
        if (!feedback) return;
        if (sent) feedback->onFinish(std::any());
        else feedback->onCancel();
    };
    // A missing message posts as empty text; the link goes separately.
    sinaWeiboSharingController_->postStatus(message().value_or(""), shareLink(), std::move(screen), done);
}
