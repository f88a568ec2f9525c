#pragma once

// Posts the message with the shared link attached through the Sina Weibo compose sheet, which is the whole
// publishing interface (no publishing view). Sent: onFinish with no object;
// not sent: onCancel. Available when the sheet's controller is. Main
// thread.

#include <memory>

#include "Classes/sharing/device/KxIos6SharingController.h"
#include "Classes/sharing/flows/KxAbstractTextSharingFlow.h"

class KxSinaWeiboTextSharingFlow : public KxAbstractTextSharingFlow {
public:
    static constexpr const char* kClassName = "KxSinaWeiboTextSharingFlow";
    KxSinaWeiboTextSharingFlow();
    const char* className() const override { return kClassName; }

    bool isAvailable() const override;
    bool shouldShowPublishingView() const override { return false; }
    void publishWithFeedback(KxTaskFeedbackPtr feedback, std::shared_ptr<KxViewController> screen) override;

    const std::shared_ptr<KxIos6SharingController>& sinaWeiboSharingController() const { return sinaWeiboSharingController_; }

private:
    std::shared_ptr<KxIos6SharingController> sinaWeiboSharingController_;
};
