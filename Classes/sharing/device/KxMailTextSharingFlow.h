#pragma once

// Sends a link by mail ("MAIL"): the link is inside the message, which the
// composer gets as its HTML body; no attachment. Offered where mail can be
// sent. Saved data adds "mailSubject". Main thread.

#include "Classes/sharing/device/KxMailSharingFlow.h"
#include "Classes/sharing/flows/KxAbstractTextSharingFlow.h"

class KxMailTextSharingFlow : public KxMailSharingFlow<KxAbstractTextSharingFlow> {
public:
    static constexpr const char* kClassName = "KxMailTextSharingFlow";

    const char* className() const override { return kClassName; }
    void publishWithFeedback(KxTaskFeedbackPtr feedback, std::shared_ptr<KxViewController> screen) override;
};
