#pragma once

// A Facebook flow for a picture over the social client: logs in through the
// browser, checks the publish permission and posts the image file with the
// message to "me/photos". Main thread.

#include <memory>

#include "Classes/sharing/KxAbstractImageSharingFlow.h"
#include "Classes/sharing/KxFacebookSdkPostHelperDelegates.h"

class KxFacebookSsoManager;
class KxFacebookSdkPostHelper;

class KxFacebookImageSharingFlow : public KxAbstractImageSharingFlow, public KxFacebookSdkPostHelperImageDelegate {
public:
    static constexpr const char* kClassName = "KxFacebookImageSharingFlow";

    explicit KxFacebookImageSharingFlow(std::shared_ptr<KxFacebookSsoManager> facebookSsoManager);
    ~KxFacebookImageSharingFlow() override;

    const char* className() const override { return kClassName; }
    bool isAvailable() const override;
    bool shouldAuthorize() const override;
    bool shouldSaveData() const override { return shouldAuthorize(); }
    void authorizeWithFeedback(KxTaskFeedbackPtr feedback, std::shared_ptr<KxViewController> screen) override;
    void publishWithFeedback(KxTaskFeedbackPtr feedback, std::shared_ptr<KxViewController> screen) override;
    bool canCancelPublishing() const override { return true; }
    void cancelPublishing() override;

    void facebookPostImageProgress(float fraction) override;
    void facebookPostImageCanceled() override;
    void facebookPostImageFinished() override;
    void facebookPostImageFailed(const foundation::Error& error) override;

private:
    KxTaskFeedbackPtr endPost();

    KxTaskFeedbackPtr publishingTaskFeedback_;
    std::shared_ptr<KxFacebookSsoManager> facebookSsoManager_;
    std::shared_ptr<KxFacebookSdkPostHelper> postHelper_;
};
