/*
 * Shows the login stage: a spinner with a progress text, and an alert when the login fails.
 * updateView() prepares the view for a flow before it is shown, and showError() picks the alert's
 * texts by flow and error. Any button of the alert ends in fireErrorDismissed(), which lets the
 * stage go on. The text lookups throw for flows they do not know; showError() catches that and
 * uses the generic texts.
 */
#include "Classes/sharing/KxSharingAuthorizingView.h"

#include "Classes/sharing/KxSharingErrorText.h"
#include "Classes/sharing/KxSharingExceptions.h"
#include "KxMarketing/Utils/KxLogSystem.h"
#include "platform/net/ExternalURL.h"


void KxSharingAuthorizingView::loadViewWithFrame(const ui::Rect& frame) {
    KxSharingMessageProgressCommonView::loadViewWithFrame(frame);
    setProgressType(kIndicator);
}

void KxSharingAuthorizingView::viewDidAppear() { disableIdleTimer(); }

std::string KxSharingAuthorizingView::findProgressStringForFlow(const KxSharingFlow& flow) {
    std::string id = flow.idOrEmpty();
    unsigned type = flow.shareType();
    // Both the share type and the identifier must match: "FB" with type 1 has a text, while "FB"
    // with type 0 throws.
    if (type == 1 && (id == "FB" || id == "TW" || id == "YT" || id == "TEST")) return "Uploading video...";
    if (type == 0 && id == "TEST") return "Uploading image...";
    throw KxInvalidArgumentException("Unknown 'progress' string ID: " + id);
}

void KxSharingAuthorizingView::updateView(const KxSharingFlowPtr& flow) {
    if (!flow) return;
    updateFlowView(*flow);
    updateMessage(findProgressStringForFlow(*flow));
    // The close button asks the flow to cancel its login, so it is shown only for flows that can.
    closeButton()->setHidden(!flow->canCancelAuthorization());
}

std::string KxSharingAuthorizingView::findErrorTitleForError(const foundation::Error& error,
                                                             const KxSharingFlow& flow) {
    std::string id = flow.idOrEmpty();
    // Code 1 in the account access domain means access was refused. Both this title lookup and the
    // message lookup below test for it, and the two conditions must stay the same, or a title and
    // message of different cases would be paired.
    bool refused = error.domain == kAccountAccessErrorDomain && error.code == 1;
    if (id == "FB") return refused ? "Cannot Share to Facebook" : "Error";
    if (id == "TW") return refused ? "Cannot Share to Twitter" : "Error";
    if (id == "YT" || id == "TEST") return "Error";
    throw KxInvalidArgumentException("Unknown 'authorizing error message' for flow " + id);
}

std::string KxSharingAuthorizingView::findErrorMessageForError(const foundation::Error& error,
                                                               const KxSharingFlow& flow) {
    std::string id = flow.idOrEmpty();
    bool refused = error.domain == kAccountAccessErrorDomain && error.code == 1;
    if (id == "FB")
        return refused ? "Go to Settings -> Facebook and enable Facebook for this app."
                       : "Video was not uploaded. Please try again.";
    if (id == "TW")
        return refused ? "Go to Settings -> Twitter and enable Twitter for this app."
                       : "Video was not uploaded. Please try again.";
    // This condition is the one showError() uses to offer the link button, so this message and
    // that button appear together.
    if (id == "YT")
        return error.domain == kYouTubeErrorDomain && error.code == kYouTubeNoChannelCode
                   ? "Cannot upload because your Google account is not connected with a YouTube account."
                   : "Video was not uploaded. Please try again.";
    if (id == "TEST") return KxSharingErrorText::testMessage(error);
    throw KxInvalidArgumentException("Unknown 'authorizing error message' for flow " + id);
}

void KxSharingAuthorizingView::showError(const foundation::Error& error, const KxSharingFlowPtr& flow) {
    if (!flow) return;
    nudgeIdleTimer();
    // The login has already failed, so there is nothing left to cancel, and the alert is the way
    // on.
    closeButton()->setHidden(true);
    std::string title, message;
    // Both lookups share one try block, so a throw from either replaces title and message
    // together, and specific and generic texts are not mixed.
    try {
        title = findErrorTitleForError(error, *flow);
        message = findErrorMessageForError(error, *flow);
    } catch (const KxInvalidArgumentException& e) {
        // A flow without texts of its own (Renren's login) still fails with
        // an alert.
        KxLogSystem::LogToFile(std::string("Sharing: generic login error alert: ") + e.what());
        title = KxSharingErrorText::kGenericTitle;
        message = KxSharingErrorText::genericMessage(flow->shareType());
    }
    // Kept in a field because the alert is answered in a later call, when the error is no longer
    // at hand.
    linkButtonShown_ = error.domain == kYouTubeErrorDomain && error.code == kYouTubeNoChannelCode;
    std::vector<std::string> others;
    if (linkButtonShown_) others.push_back("Link my account");
    auto alert = std::make_shared<ui::AlertView>(title, KxSharingErrorText::alertMessage(message, error),
                                                 alertDelegate(), "OK", others);
    alert->show();
}

void KxSharingAuthorizingView::alertClickedButtonAtIndex(int index) {
    // "OK" has index 0 and the link button, the first of the others, has index 1. The flag is
    // checked too, so the page opens only when that button was offered. The error counts as
    // dismissed whichever was pressed.
    if (index == 1 && linkButtonShown_) net::ExternalURL::open(kCreateChannelUrl);
    fireErrorDismissed();
}
