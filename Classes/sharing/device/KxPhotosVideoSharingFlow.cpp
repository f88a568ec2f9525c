/*
 * Writes the exported video to the saved photos album and reports the album's answer on the
 * feedback.
 */
#include "Classes/sharing/device/KxPhotosVideoSharingFlow.h"

#include "platform/services/PhotoAlbum.h"

void KxPhotosVideoSharingFlow::publishWithFeedback(KxTaskFeedbackPtr feedback, std::shared_ptr<KxViewController>) {
    if (!feedback) return;
    feedback->onStart();
    services::PhotoAlbum::writeVideoAtPathToSavedPhotosAlbum(
        shareFile().value_or(std::string()),
        [feedback](const std::optional<std::string>& assetUrl, const foundation::OptError& error) {
            // An error wins over a URL; success without a URL finishes with an empty object.
            if (error)
                feedback->onError(*error);
            else
                feedback->onFinish(assetUrl ? std::any(*assetUrl) : std::any());
        });
}
