/*
 * Passes the message and the shared link to the compose sheet and gets the outcome through
 * startSheetFeedback's wrapper; a missing message becomes an empty string, while a missing link
 * stays absent.
 */
#include "Classes/sharing/facebook/KxFacebookIos6TextSharingFlow.h"

#include "KxMarketing/UI/KxViewController.h"

KxFacebookIos6TextSharingFlow::KxFacebookIos6TextSharingFlow()
    : KxComposeSheetSharingFlow(std::make_shared<KxIos6SharingController>(1)) {}

void KxFacebookIos6TextSharingFlow::publishWithFeedback(KxTaskFeedbackPtr feedback,
                                                        std::shared_ptr<KxViewController> screen) {
    auto done = startSheetFeedback(feedback);
    sharingController()->postStatus(message().value_or(""), shareLink(), std::move(screen), done);
}
