/*
 * Takes the flow through its login. enterWithFlow hands startAuthorizing to the screen as the
 * view's completion, so the login begins once the view is current, and the flow answers through
 * the stage's feedback. Cancel and finish move on to another state, while an error is shown here
 * and waits to be dismissed.
 */
#include "Classes/sharing/screen/KxSharingAuthorizingState.h"

void KxSharingAuthorizingState::onAction(long action, const KxUiStateObject& object, KxUiState* from) {
    // Caught before the base class, which has no case for this action. It goes straight to
    // publishing, without asking shouldAuthorize again.
    if (action == KxSharingActionResumePublishing) {
        KxSharingScreen& s = screen();
        if (const KxSharingFlowPtr flow = adoptFlow(object)) {
            fire(KxSharingActionEnter, s.publishingState(), flow);
            return;
        }
        throwOnUnknownAction(action, from);
    }
    KxSharingStageState::onAction(action, object, from);
}

void KxSharingAuthorizingState::enterWithFlow(const KxSharingFlowPtr& flow) {
    KxSharingScreen& s = screen();
    if (flow->shouldAuthorize()) {
        const bool visible = flow->shouldShowAuthorizingView();
        if (visible) s.authorizingStateView().updateView(flow);
        // A flow without an authorizing view still gets the view change, with the view hidden,
        // because its completion is what starts the login.
        s.showAuthorizingView(!visible, foundation::bindWeak(weakSelf<KxSharingAuthorizingState>(), &KxSharingAuthorizingState::startAuthorizing));
    } else {
        fire(KxSharingActionEnter, s.publishingState(), flow);
    }
}

void KxSharingAuthorizingState::startAuthorizing() {
    const KxSharingFlowPtr flow = this->flow();
    if (!flow) return;
    KxSharingScreen& s = screen();
    // Must come before the login call: once the user is in another app this process may be ended,
    // and the saved file is what a later start restores from.
    if (flow->shouldSaveData()) s.saveFlowsData();
    flow->authorizeWithFeedback(makeFeedbackCallingOutcomes<KxSharingAuthorizingState>(), s.flowPresentingViewController());
}

void KxSharingAuthorizingState::onCancel() {
    KxSharingScreen& s = screen();
    if (auto observer = s.eventObserver(); observer && flow()) observer->onAuthorizeCancelForFlow(*flow());
    fire(KxSharingActionBack, s.editMessageState(), flow());
}

void KxSharingAuthorizingState::onFinish() {
    KxSharingScreen& s = screen();
    if (auto observer = s.eventObserver(); observer && flow()) observer->onAuthorizeFinishForFlow(*flow());
    fire(KxSharingActionEnter, s.publishingState(), flow());
}

void KxSharingAuthorizingState::onError(const foundation::Error& error) {
    KxSharingScreen& s = screen();
    if (auto observer = s.eventObserver(); observer && flow()) observer->onAuthorizeError(error, *flow());
    s.authorizingStateView().showError(error, flow());
}
