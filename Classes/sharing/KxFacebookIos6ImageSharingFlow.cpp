/*
 * Posts the message, with the picture read from the share file, through the Facebook sheet and
 * turns the yes-or-no answer into onFinish or onCancel on the feedback.
 */
#include "Classes/sharing/KxFacebookIos6ImageSharingFlow.h"

#include "KxMarketing/UI/KxViewController.h"
#include "platform/ui/Image.h"

KxFacebookIos6ImageSharingFlow::KxFacebookIos6ImageSharingFlow() : facebookSharingController_(std::make_shared<KxIos6SharingController>(1)) {}

bool KxFacebookIos6ImageSharingFlow::isAvailable() const { return facebookSharingController_->isAvailable(); }

void KxFacebookIos6ImageSharingFlow::publishWithFeedback(KxTaskFeedbackPtr feedback, std::shared_ptr<KxViewController> screen) {
    if (feedback) feedback->onStart();
    auto done = [feedback](bool sent) {
        if (!feedback) return;
        if (sent) feedback->onFinish(std::any());
        else feedback->onCancel();
    };
    // Without a share file the image is null, and the message is handed on without a picture.
    const auto image = shareFile() ? ui::Image::withContentsOfFile(*shareFile()) : nullptr;
    facebookSharingController_->postStatusWithImage(message().value_or(""), image, std::nullopt, std::move(screen), done);
}
