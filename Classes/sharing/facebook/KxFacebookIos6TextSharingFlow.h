#pragma once

// Posts the message with the shared link attached through the Facebook
// compose sheet, which is the whole publishing interface (no publishing
// view). Sent: onFinish with no object; not sent: onCancel. Available when
// the sheet's controller is. Main thread.

#include <memory>

#include "Classes/sharing/device/KxComposeSheetSharingFlow.h"
#include "Classes/sharing/device/KxIos6SharingController.h"
#include "Classes/sharing/flows/KxAbstractTextSharingFlow.h"

class KxFacebookIos6TextSharingFlow
    : public KxComposeSheetSharingFlow<KxAbstractTextSharingFlow, KxIos6SharingController> {
public:
    static constexpr const char* kClassName = "KxFacebookIos6TextSharingFlow";
    KxFacebookIos6TextSharingFlow();
    const char* className() const override { return kClassName; }

    void publishWithFeedback(KxTaskFeedbackPtr feedback, std::shared_ptr<KxViewController> screen) override;

    const std::shared_ptr<KxIos6SharingController>& facebookSharingController() const { return sharingController(); }
};
