#pragma once

// A Facebook flow for a picture over the social client: logs in through the
// browser, checks the publish permission and posts the image file with the
// message to "me/photos". Main thread.

#include <memory>

#include "Classes/sharing/facebook/KxFacebookSdkPostHelperDelegates.h"
#include "Classes/sharing/facebook/KxFacebookSdkSharingFlow.h"
#include "Classes/sharing/flows/KxAbstractImageSharingFlow.h"

class KxFacebookImageSharingFlow : public KxFacebookSdkSharingFlow<KxAbstractImageSharingFlow>,
                                   public KxFacebookSdkPostHelperImageDelegate {
public:
    static constexpr const char* kClassName = "KxFacebookImageSharingFlow";

    using KxFacebookSdkSharingFlow::KxFacebookSdkSharingFlow;

    const char* className() const override { return kClassName; }

    void facebookPostImageProgress(float fraction) override { postProgress(fraction); }
    void facebookPostImageCanceled() override { postCanceled(); }
    void facebookPostImageFinished() override { postFinished({}); }
    void facebookPostImageFailed(const foundation::Error& error) override { postFailed(error); }

protected:
    void startPost(KxFacebookSdkPostHelper& helper) override;
};
