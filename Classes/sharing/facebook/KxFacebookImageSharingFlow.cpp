/*
 * Starts the picture post with this flow as the delegate; a missing file becomes an empty path,
 * which ends in the helper's failure report.
 */
#include "Classes/sharing/facebook/KxFacebookImageSharingFlow.h"

#include "Classes/sharing/facebook/KxFacebookSdkPostHelper.h"

void KxFacebookImageSharingFlow::startPost(KxFacebookSdkPostHelper& helper) {
    helper.postImage(shareFile().value_or(""), message(), selfAsDelegate<KxFacebookSdkPostHelperImageDelegate>());
}
