/*
 * Posts a text share through a KxIos6SharingController made once with the flow; startSheetFeedback
 * turns the caller's feedback into the completion that the sheet's result is passed to.
 */
#include "Classes/sharing/twitter/KxTwitterIos6TextSharingFlow.h"

#include "KxMarketing/UI/KxViewController.h"

KxTwitterIos6TextSharingFlow::KxTwitterIos6TextSharingFlow()
    : KxComposeSheetSharingFlow(std::make_shared<KxIos6SharingController>(2)) {}

void KxTwitterIos6TextSharingFlow::publishWithFeedback(KxTaskFeedbackPtr feedback,
                                                       std::shared_ptr<KxViewController> screen) {
    auto done = startSheetFeedback(feedback);
    sharingController()->postStatus(message().value_or(""), shareLink(), std::move(screen), done);
}
