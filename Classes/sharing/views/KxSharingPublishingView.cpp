/*
 * Drives the publishing stage's view: it picks the texts for a flow and its share type, and turns
 * a failure into an alert. updateView sets logo, progress style, message and close button in one
 * go. The progress lookup throws for a combination it does not know, while the error lookups
 * return nothing, so that showError can fall back to generic texts. The device is kept awake from
 * viewDidAppear until an error calls for the user.
 */
#include "Classes/sharing/views/KxSharingPublishingView.h"

#include "Classes/sharing/KxSharingErrorText.h"
#include "Classes/sharing/KxSharingExceptions.h"
#include "platform/services/PhotoAlbum.h"

namespace flowId = KxSharingFlowId;

namespace {

// The type is unsigned, so one upper bound covers the whole check; KxShareTypeLink is the highest
// value accepted.
void checkShareType(unsigned type) {
    if (type > KxShareTypeLink) throw KxInvalidArgumentException("Unknown shareType=" + std::to_string(type));
}
}  // namespace

// An upload may run for long without a touch, and auto-lock would interrupt it; showError turns
// auto-lock on again.
void KxSharingPublishingView::viewDidAppear() { disableIdleTimer(); }

// Checks the share type first, so a bad type is reported as such and not as an unknown id. The
// photo album gets an empty message for types up to video. A pair without a row throws even if the
// id is known: a link has a text for Facebook only, so a link to Twitter ends at the last line.
std::string KxSharingPublishingView::findProgressStringForFlow(const KxSharingFlow& flow) {
    std::string id = flow.idOrEmpty();
    unsigned type = flow.shareType();
    checkShareType(type);
    if (id == flowId::kPhotos && type <= KxShareTypeVideo) return "";
    if (type == KxShareTypeImage && (id == flowId::kFacebook || id == flowId::kRenren || id == flowId::kTest))
        return "Uploading image...";
    if (type == KxShareTypeVideo && (id == flowId::kFacebook || id == flowId::kTwitter || id == flowId::kYouTube ||
                                     id == flowId::kRenren || id == flowId::kTest))
        return "Uploading video...";
    if (type == KxShareTypeLink && id == flowId::kFacebook) return "Sharing to Facebook...";
    throw KxInvalidArgumentException("Unknown 'progress' string ID: " + id);
}

void KxSharingPublishingView::updateView(const KxSharingFlowPtr& flow) {
    if (!flow) return;
    updateFlowView(*flow);
    // Saving to the photo album shows the indicator, and the other flows show the bar that
    // updateProgress moves.
    setProgressType(flow->idOrEmpty() == flowId::kPhotos ? kIndicator : kBar);
    updateMessage(findProgressStringForFlow(*flow));
    closeButton()->setHidden(!flow->canCancelPublishing());
}

// Both parts must match, since an error code has a meaning only within its own domain.
bool KxSharingPublishingView::isPhotoAccessDenied(const foundation::Error& error) {
    return error.domain == services::PhotoAlbum::kErrorDomain && error.code == kPhotoAccessDeniedCode;
}

// An empty result means that the flow has no title of its own; showError then hands it to
// ownOrGeneric.
std::optional<std::string> KxSharingPublishingView::findErrorTitleForError(const foundation::Error& error,
                                                                           const KxSharingFlow& flow) {
    std::string id = flow.idOrEmpty();
    if (id == flowId::kPhotos) return isPhotoAccessDenied(error) ? "Cannot Save to Photos" : "Error";
    if (id == flowId::kFacebook || id == flowId::kTwitter || id == flowId::kYouTube || id == flowId::kRenren ||
        id == flowId::kTest)
        return "Error";
    return std::nullopt;
}

std::optional<std::string> KxSharingPublishingView::findErrorMessageForError(const foundation::Error& error,
                                                                             const KxSharingFlow& flow) {
    std::string id = flow.idOrEmpty();
    if (id == flowId::kPhotos)
        return isPhotoAccessDenied(error) ? "Go to Settings -> Privacy -> Photos and enable Photos for this app."
                                          : "Cannot save to Photos.";
    if (id == flowId::kFacebook) {
        unsigned type = flow.shareType();
        // Unlike checkShareType, an out-of-range type is not an exception here: the user is
        // already being told of a failure, so the generic text steps in. Past this test, what is
        // neither image nor video must be a link.
        if (type > KxShareTypeLink) return std::nullopt;
        if (type == KxShareTypeImage) return "Image was not uploaded. Please try again.";
        if (type == KxShareTypeVideo) return "Video was not uploaded. Please try again.";
        return "Link was not posted. Please try again.";
    }
    if (id == flowId::kTwitter || id == flowId::kYouTube || id == flowId::kRenren)
        return "Video was not uploaded. Please try again.";
    if (id == flowId::kTest) return KxSharingErrorText::testMessage(error);
    return std::nullopt;
}

void KxSharingPublishingView::showError(const foundation::Error& error, const KxSharingFlowPtr& flow) {
    if (!flow) return;
    nudgeIdleTimer();
    // The alert takes over from here, and its dismissal is what moves the state on; a close press
    // alongside it would send a second action.
    closeButton()->setHidden(true);
    // A flow without texts of its own still fails with an alert.
    const auto texts = KxSharingErrorText::ownOrGeneric(findErrorTitleForError(error, *flow),
                                                        findErrorMessageForError(error, *flow), *flow, "publishing");
    // The tap on OK travels through alertDelegate's forwarder to alertClickedButtonAtIndex, which
    // fires the dismissal.
    auto alert = std::make_shared<ui::AlertView>(texts.title, KxSharingErrorText::alertMessage(texts.message, error),
                                                 alertDelegate(), "OK");
    alert->show();
}
