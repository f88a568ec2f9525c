/*
 * Starts the picture post through the helper, with this flow as its delegate.
 */
#include "Classes/sharing/KxFacebookImageSharingFlow.h"

#include "Classes/sharing/KxFacebookSdkPostHelper.h"

void KxFacebookImageSharingFlow::startPost(KxFacebookSdkPostHelper& helper) {
    helper.postImage(shareFile().value_or(""), message(), selfAsDelegate<KxFacebookSdkPostHelperImageDelegate>());
}
