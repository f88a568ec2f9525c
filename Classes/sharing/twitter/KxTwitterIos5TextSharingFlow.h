#pragma once

// Posts the message with the shared link attached through the Twitter (the
// older tweet sheet) compose sheet, which is the whole publishing interface
// (no publishing view). Sent: onFinish with no object; not sent: onCancel.
// Available when the sheet's controller is. Main thread.

#include <memory>

#include "Classes/sharing/device/KxComposeSheetSharingFlow.h"
#include "Classes/sharing/flows/KxAbstractTextSharingFlow.h"
#include "Classes/sharing/twitter/KxTwitterSharingController.h"

class KxTwitterIos5TextSharingFlow
    : public KxComposeSheetSharingFlow<KxAbstractTextSharingFlow, KxTwitterSharingController> {
public:
    static constexpr const char* kClassName = "KxTwitterIos5TextSharingFlow";
    KxTwitterIos5TextSharingFlow();
    const char* className() const override { return kClassName; }

    void publishWithFeedback(KxTaskFeedbackPtr feedback, std::shared_ptr<KxViewController> screen) override;

    const std::shared_ptr<KxTwitterSharingController>& twitterSharingController() const { return sharingController(); }
};
