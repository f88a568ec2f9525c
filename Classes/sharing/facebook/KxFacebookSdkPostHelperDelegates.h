#pragma once

// Who hears the outcome of a Facebook post: progress (0 to 1), then exactly
// one of cancelled, finished or failed, per kind of post.

#include <string>

#include "platform/foundation/Error.h"

class KxFacebookSdkPostHelperTextDelegate {
public:
    virtual ~KxFacebookSdkPostHelperTextDelegate() = default;
    virtual void facebookPostTextProgress(float fraction) = 0;
    virtual void facebookPostTextCanceled() = 0;
    virtual void facebookPostTextFinished() = 0;
    virtual void facebookPostTextFailed(const foundation::Error& error) = 0;
};

class KxFacebookSdkPostHelperImageDelegate {
public:
    virtual ~KxFacebookSdkPostHelperImageDelegate() = default;
    virtual void facebookPostImageProgress(float fraction) = 0;
    virtual void facebookPostImageCanceled() = 0;
    virtual void facebookPostImageFinished() = 0;
    virtual void facebookPostImageFailed(const foundation::Error& error) = 0;
};

class KxFacebookSdkPostHelperVideoDelegate {
public:
    virtual ~KxFacebookSdkPostHelperVideoDelegate() = default;
    virtual void facebookPostVideoProgress(float fraction) = 0;
    virtual void facebookPostVideoCanceled() = 0;
    // The address of the new video's page.
    virtual void facebookPostVideoFinished(const std::string& url) = 0;
    virtual void facebookPostVideoFailed(const foundation::Error& error) = 0;
};
