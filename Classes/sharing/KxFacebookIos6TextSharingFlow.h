#pragma once

// Posts the message with the shared link attached through the Facebook compose sheet, which is the whole
// publishing interface (no publishing view). Sent: onFinish with no object;
// not sent: onCancel. Available when the sheet's controller is. Main
// thread.

#include <memory>

#include "Classes/sharing/KxAbstractTextSharingFlow.h"
#include "Classes/sharing/KxIos6SharingController.h"

class KxFacebookIos6TextSharingFlow : public KxAbstractTextSharingFlow {
public:
    static constexpr const char* kClassName = "KxFacebookIos6TextSharingFlow";
    KxFacebookIos6TextSharingFlow();
    const char* className() const override { return kClassName; }

    bool isAvailable() const override;
    bool shouldShowPublishingView() const override { return false; }
    void publishWithFeedback(KxTaskFeedbackPtr feedback, std::shared_ptr<KxViewController> screen) override;

    const std::shared_ptr<KxIos6SharingController>& facebookSharingController() const { return facebookSharingController_; }

private:
    std::shared_ptr<KxIos6SharingController> facebookSharingController_;
};
