/*
 * Hands the picture and the message to the compose sheet, whose outcome comes back through the
 * feedback made by startSheetFeedback.
 */
#include "Classes/sharing/facebook/KxFacebookIos6ImageSharingFlow.h"

#include "KxMarketing/UI/KxViewController.h"
#include "platform/ui/Image.h"

KxFacebookIos6ImageSharingFlow::KxFacebookIos6ImageSharingFlow()
    : KxComposeSheetSharingFlow(std::make_shared<KxIos6SharingController>(1)) {}

void KxFacebookIos6ImageSharingFlow::publishWithFeedback(KxTaskFeedbackPtr feedback,
                                                         std::shared_ptr<KxViewController> screen) {
    auto done = startSheetFeedback(feedback);
    // With no shared file the image is null and the sheet is still asked, so the outcome arrives
    // the same way.
    const auto image = shareFile() ? ui::Image::withContentsOfFile(*shareFile()) : nullptr;
    sharingController()->postStatusWithImage(message().value_or(""), image, std::nullopt,
                                             std::move(screen), done);
}
