#pragma once

// A flow that exercises the authorizing and publishing views: both stages
// start and then wait until the user closes them, which reports a finish
// with no result. Identifier "TEST"; nothing in the app creates it. Main
// thread.

#include "Classes/sharing/flows/KxAbstractImageSharingFlow.h"

class KxTestSharingFlow : public KxAbstractImageSharingFlow {
public:
    static constexpr const char* kClassName = "KxTestSharingFlow";
    KxTestSharingFlow();
    const char* className() const override { return kClassName; }

    bool shouldAuthorize() const override { return true; }
    bool shouldShowAuthorizingView() const override { return true; }
    bool canCancelAuthorization() const override { return true; }
    bool canCancelPublishing() const override { return true; }
    void authorizeWithFeedback(KxTaskFeedbackPtr feedback, std::shared_ptr<KxViewController> screen) override;
    void cancelAuthorizing() override;
    void publishWithFeedback(KxTaskFeedbackPtr feedback, std::shared_ptr<KxViewController> screen) override;
    void cancelPublishing() override;

    const KxTaskFeedbackPtr& authTaskFeedback() const { return authTaskFeedback_; }
    const KxTaskFeedbackPtr& pubTaskFeedback() const { return pubTaskFeedback_; }

private:
    KxTaskFeedbackPtr authTaskFeedback_;
    KxTaskFeedbackPtr pubTaskFeedback_;
};
