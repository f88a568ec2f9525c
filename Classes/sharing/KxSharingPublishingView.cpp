/*
 * Drives the publishing screen from a flow's identifier and share type: progress text and
 * indicator while it runs, alert texts when it fails. updateView takes its text from
 * findProgressStringForFlow, which throws for a pair it doesn't know, whereas the two error
 * lookups return no value for an unknown identifier and leave the gap to
 * KxSharingErrorText::ownOrGeneric. showError joins those lookups into one alert. A null flow
 * makes both updateView and showError do nothing.
 */
#include "Classes/sharing/KxSharingPublishingView.h"

#include "Classes/sharing/KxSharingErrorText.h"
#include "Classes/sharing/KxSharingExceptions.h"
#include "platform/services/PhotoAlbum.h"

namespace {

// Accepts 0, 1 and 2; as the type is unsigned, a negative number converted to it arrives as a huge
// one and fails the same test.
void checkShareType(unsigned type) {
    if (type > 2) throw KxInvalidArgumentException("Unknown shareType=" + std::to_string(type));
}
}  // namespace

void KxSharingPublishingView::viewDidAppear() { disableIdleTimer(); }

std::string KxSharingPublishingView::findProgressStringForFlow(const KxSharingFlow& flow) {
    std::string id = flow.idOrEmpty();
    unsigned type = flow.shareType();
    checkShareType(type);
    // PHOTOS has an empty progress text for types 0 and 1; with type 2 it matches no branch and
    // ends in the throw below.
    if (id == "PHOTOS" && type <= 1) return "";
    if (type == 0 && (id == "FB" || id == "RR" || id == "TEST")) return "Uploading image...";
    if (type == 1 && (id == "FB" || id == "TW" || id == "YT" || id == "RR" || id == "TEST")) return "Uploading video...";
    if (type == 2 && id == "FB") return "Sharing to Facebook...";
    // Known identifiers get here too when the type doesn't fit: "TW" with type 0 isn't in the
    // image branch, so it throws.
    throw KxInvalidArgumentException("Unknown 'progress' string ID: " + id);
}

void KxSharingPublishingView::updateView(const KxSharingFlowPtr& flow) {
    if (!flow) return;
    updateFlowView(*flow);
    setProgressType(flow->idOrEmpty() == "PHOTOS" ? kIndicator : kBar);
    updateMessage(findProgressStringForFlow(*flow));
    closeButton()->setHidden(!flow->canCancelPublishing());
}

bool KxSharingPublishingView::isPhotoAccessDenied(const foundation::Error& error) {
    return error.domain == services::PhotoAlbum::kErrorDomain && error.code == kPhotoAccessDeniedCode;
}

// Only denied photo access changes the title. No value means that the identifier is unknown, not
// that there was no error.
std::optional<std::string> KxSharingPublishingView::findErrorTitleForError(const foundation::Error& error,
                                                                           const KxSharingFlow& flow) {
    std::string id = flow.idOrEmpty();
    if (id == "PHOTOS") return isPhotoAccessDenied(error) ? "Cannot Save to Photos" : "Error";
    if (id == "FB" || id == "TW" || id == "YT" || id == "RR" || id == "TEST") return "Error";
    return std::nullopt;
}

std::optional<std::string> KxSharingPublishingView::findErrorMessageForError(const foundation::Error& error,
                                                                             const KxSharingFlow& flow) {
    std::string id = flow.idOrEmpty();
    if (id == "PHOTOS")
        return isPhotoAccessDenied(error) ? "Go to Settings -> Privacy -> Photos and enable Photos for this app."
                                          : "Cannot save to Photos.";
    if (id == "FB") {
        unsigned type = flow.shareType();
        // The progress lookup throws for a type above 2; here the result is empty instead, so
        // showError can still put up its alert.
        if (type > 2) return std::nullopt;
        if (type == 0) return "Image was not uploaded. Please try again.";
        if (type == 1) return "Video was not uploaded. Please try again.";
        return "Link was not posted. Please try again.";
    }
    if (id == "TW" || id == "YT" || id == "RR") return "Video was not uploaded. Please try again.";
    if (id == "TEST") return KxSharingErrorText::testMessage(error);
    return std::nullopt;
}

void KxSharingPublishingView::showError(const foundation::Error& error, const KxSharingFlowPtr& flow) {
    if (!flow) return;
    nudgeIdleTimer();
    closeButton()->setHidden(true);
    // A flow without texts of its own still fails with an alert.
    const auto texts = KxSharingErrorText::ownOrGeneric(findErrorTitleForError(error, *flow),
                                                        findErrorMessageForError(error, *flow), *flow, "publishing");
    auto alert = std::make_shared<ui::AlertView>(texts.title, KxSharingErrorText::alertMessage(texts.message, error),
                                                 alertDelegate(), "OK");
    alert->show();
}
