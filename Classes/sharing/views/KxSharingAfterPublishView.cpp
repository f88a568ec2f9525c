/*
 * Shows the flow's logo with a sentence chosen by share type and flow id. updateView does nothing
 * without a flow and otherwise asks findDoneString, which throws for a pair it doesn't list, so a
 * new kind of share needs its own entry.
 */
#include "Classes/sharing/views/KxSharingAfterPublishView.h"

#include "Classes/sharing/KxSharingExceptions.h"

namespace flowId = KxSharingFlowId;

std::string KxSharingAfterPublishView::findDoneString(const KxSharingFlow& flow) {
    std::string id = flow.id().value_or("");
    switch (flow.shareType()) {
    case KxShareTypeImage:
        if (id == flowId::kPhotos) return "Your image was saved to Photos.";
        // The test flow borrows the Facebook text for images and videos, but not for links, where
        // it ends in the exception.
        if (id == flowId::kFacebook || id == flowId::kTest) return "Your image was uploaded to Facebook.";
        if (id == flowId::kRenren) return "Your image was uploaded to Renren.";
        break;
    case KxShareTypeVideo:
        if (id == flowId::kPhotos) return "Your video was saved to Photos.";
        if (id == flowId::kFacebook || id == flowId::kTest) return "Your video was uploaded to Facebook.";
        if (id == flowId::kTwitter) return "Your video was tweeted.";
        if (id == flowId::kYouTube) return "Your video was uploaded to YouTube.";
        if (id == flowId::kRenren) return "Your video was uploaded to Renren.";
        break;
    case KxShareTypeLink:
        if (id == flowId::kFacebook) return "Your link was posted to Facebook.";
        break;
    }
    // Reached by unlisted pairs, such as an image with the Twitter id, and by a flow without an
    // id.
    throw KxInvalidArgumentException("Unknown 'done' string ID: " + id);
}

void KxSharingAfterPublishView::updateView(const KxSharingFlowPtr& flow) {
    if (!flow) return;
    updateFlowView(*flow);
    updateMessage(findDoneString(*flow));
}
