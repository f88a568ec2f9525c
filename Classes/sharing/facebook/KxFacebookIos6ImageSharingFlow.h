#pragma once

// Posts the image in the shared file with the message through the Facebook
// compose sheet, which is the whole publishing interface (no publishing
// view). Sent: onFinish with no object; not sent: onCancel. Available when
// the sheet's controller is. Main thread.

#include <memory>

#include "Classes/sharing/device/KxComposeSheetSharingFlow.h"
#include "Classes/sharing/device/KxIos6SharingController.h"
#include "Classes/sharing/flows/KxAbstractImageSharingFlow.h"

class KxFacebookIos6ImageSharingFlow
    : public KxComposeSheetSharingFlow<KxAbstractImageSharingFlow, KxIos6SharingController> {
public:
    static constexpr const char* kClassName = "KxFacebookIos6ImageSharingFlow";
    KxFacebookIos6ImageSharingFlow();
    const char* className() const override { return kClassName; }

    void publishWithFeedback(KxTaskFeedbackPtr feedback, std::shared_ptr<KxViewController> screen) override;

    const std::shared_ptr<KxIos6SharingController>& facebookSharingController() const { return sharingController(); }
};
