/*
 * Supplies the texts and reactions of the login stage. Static lookups turn a flow's ID, its share
 * type and an error into strings, and the instance methods hand those to widgets built by the base
 * classes. The progress lookup throws for a pair outside its table, while the two error lookups
 * return nothing and let showError fall back to generic texts. linkButtonShown_ carries one fact
 * from showError to the later alert callback.
 */
#include "Classes/sharing/views/KxSharingAuthorizingView.h"

#include "Classes/sharing/KxSharingErrorText.h"
#include "Classes/sharing/KxSharingExceptions.h"
#include "platform/net/ExternalURL.h"

namespace flowId = KxSharingFlowId;

void KxSharingAuthorizingView::loadViewWithFrame(const ui::Rect& frame) {
    KxSharingMessageProgressCommonView::loadViewWithFrame(frame);
    setProgressType(kIndicator);
}

void KxSharingAuthorizingView::viewDidAppear() { disableIdleTimer(); }

std::string KxSharingAuthorizingView::findProgressStringForFlow(const KxSharingFlow& flow) {
    std::string id = flow.idOrEmpty();
    unsigned type = flow.shareType();
    // Four services have a video text, but an image is accepted for kTest alone. The exception
    // passes straight through updateView, so a flow must be in this table before it is shown here.
    if (type == KxShareTypeVideo &&
        (id == flowId::kFacebook || id == flowId::kTwitter || id == flowId::kYouTube || id == flowId::kTest))
        return "Uploading video...";
    if (type == KxShareTypeImage && id == flowId::kTest) return "Uploading image...";
    throw KxInvalidArgumentException("Unknown 'progress' string ID: " + id);
}

void KxSharingAuthorizingView::updateView(const KxSharingFlowPtr& flow) {
    if (!flow) return;
    updateFlowView(*flow);
    updateMessage(findProgressStringForFlow(*flow));
    // Set on each update, which also undoes the hiding done by showError when the flow can cancel.
    closeButton()->setHidden(!flow->canCancelAuthorization());
}

std::optional<std::string> KxSharingAuthorizingView::findErrorTitleForError(const foundation::Error& error,
                                                                            const KxSharingFlow& flow) {
    std::string id = flow.idOrEmpty();
    // Code 1 counts as a refusal in the account-access domain only; the same number from another
    // domain gets the ordinary texts.
    bool refused = error.domain == kAccountAccessErrorDomain && error.code == 1;
    if (id == flowId::kFacebook) return refused ? "Cannot Share to Facebook" : "Error";
    if (id == flowId::kTwitter) return refused ? "Cannot Share to Twitter" : "Error";
    if (id == flowId::kYouTube || id == flowId::kTest) return "Error";
    return std::nullopt;
}

std::optional<std::string> KxSharingAuthorizingView::findErrorMessageForError(const foundation::Error& error,
                                                                              const KxSharingFlow& flow) {
    std::string id = flow.idOrEmpty();
    bool refused = error.domain == kAccountAccessErrorDomain && error.code == 1;
    if (id == flowId::kFacebook)
        return refused ? "Go to Settings -> Facebook and enable Facebook for this app."
                       : "Video was not uploaded. Please try again.";
    if (id == flowId::kTwitter)
        return refused ? "Go to Settings -> Twitter and enable Twitter for this app."
                       : "Video was not uploaded. Please try again.";
    // The test needs both domain and code: 2001 from another domain still reads "Video was not
    // uploaded. Please try again."
    if (id == flowId::kYouTube)
        return error.domain == kYouTubeErrorDomain && error.code == kYouTubeNoChannelCode
                   ? "Cannot upload because your Google account is not connected with a YouTube account."
                   : "Video was not uploaded. Please try again.";
    if (id == flowId::kTest) return KxSharingErrorText::testMessage(error);
    return std::nullopt;
}

void KxSharingAuthorizingView::showError(const foundation::Error& error, const KxSharingFlowPtr& flow) {
    if (!flow) return;
    nudgeIdleTimer();
    closeButton()->setHidden(true);
    // A flow without texts of its own (Renren's login) still fails with an
    // alert.
    const auto texts = KxSharingErrorText::ownOrGeneric(findErrorTitleForError(error, *flow),
                                                        findErrorMessageForError(error, *flow), *flow, "login");
    // Stored before the alert is shown, because the click handler runs later and no longer has the
    // error.
    linkButtonShown_ = error.domain == kYouTubeErrorDomain && error.code == kYouTubeNoChannelCode;
    std::vector<std::string> others;
    if (linkButtonShown_) others.push_back("Link my account");
    auto alert = std::make_shared<ui::AlertView>(texts.title, KxSharingErrorText::alertMessage(texts.message, error),
                                                 alertDelegate(), "OK", others);
    alert->show();
}

void KxSharingAuthorizingView::alertClickedButtonAtIndex(int index) {
    // "OK" is index 0, so the single extra button is index 1. Either button ends in
    // fireErrorDismissed.
    if (index == 1 && linkButtonShown_) net::ExternalURL::open(kCreateChannelUrl);
    fireErrorDismissed();
}
