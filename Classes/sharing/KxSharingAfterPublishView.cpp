/*
 * Chooses the sentence shown after a finished share from the flow's share type (0 image, 1 video,
 * 2 link) and its identifier, then hands the flow and the sentence to the view.
 */
#include "Classes/sharing/KxSharingAfterPublishView.h"

#include "Classes/sharing/KxSharingExceptions.h"

std::string KxSharingAfterPublishView::findDoneString(const KxSharingFlow& flow) {
    std::string id = flow.id().value_or("");
    switch (flow.shareType()) {
    case 0:
        if (id == "PHOTOS") return "Your image was saved to Photos.";
        if (id == "FB" || id == "TEST") return "Your image was uploaded to Facebook.";
        if (id == "RR") return "Your image was uploaded to Renren.";
        break;
    case 1:
        if (id == "PHOTOS") return "Your video was saved to Photos.";
        if (id == "FB" || id == "TEST") return "Your video was uploaded to Facebook.";
        if (id == "TW") return "Your video was tweeted.";
        if (id == "YT") return "Your video was uploaded to YouTube.";
        if (id == "RR") return "Your video was uploaded to Renren.";
        break;
    case 2:
        if (id == "FB") return "Your link was posted to Facebook.";
        break;
    }
    // Pairs without a sentence end here, for example "TW" with type 0, and so does a flow without
    // an identifier, whose id is then empty. A new flow that reaches this view needs its own line
    // above.
    throw KxInvalidArgumentException("Unknown 'done' string ID: " + id);
}

void KxSharingAfterPublishView::updateView(const KxSharingFlowPtr& flow) {
    if (!flow) return;
    updateFlowView(*flow);
    updateMessage(findDoneString(*flow));
}
