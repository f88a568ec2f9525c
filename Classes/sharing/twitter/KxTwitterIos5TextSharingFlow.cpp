/*
 * Posts a text share by handing the flow's message and link to one sheet controller, made at
 * construction and reused for each publish; a missing message becomes empty text.
 */
#include "Classes/sharing/twitter/KxTwitterIos5TextSharingFlow.h"

#include "KxMarketing/UI/KxViewController.h"

KxTwitterIos5TextSharingFlow::KxTwitterIos5TextSharingFlow()
    : KxComposeSheetSharingFlow(std::make_shared<KxTwitterSharingController>()) {}

void KxTwitterIos5TextSharingFlow::publishWithFeedback(KxTaskFeedbackPtr feedback,
                                                       std::shared_ptr<KxViewController> screen) {
    auto done = startSheetFeedback(feedback);
    sharingController()->postStatus(message().value_or(""), shareLink(), std::move(screen), done);
}
