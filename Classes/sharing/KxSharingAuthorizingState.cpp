/*
 * Runs the login stage between editing and publishing. Entering stores the flow, and a flow that
 * needs a login gets one once the view callback runs, while others go straight to publishing. The
 * login reports back through the stage's feedback: success moves on to publishing, cancelling goes
 * back to editing, and an error waits in an alert until it is dismissed.
 */
#include "Classes/sharing/KxSharingAuthorizingState.h"

namespace {

// The cast is unchecked, so it may only be given a state of this class, as the feedback made here
// does.
KxSharingAuthorizingState& self(KxSharingCommonState& s) { return static_cast<KxSharingAuthorizingState&>(s); }

}  // namespace

void KxSharingAuthorizingState::onAction(long action, const KxUiStateObject& object, KxUiState* from) {
    KxSharingScreen& s = screen();
    switch (action) {
    case KxSharingActionEnter: {
        // A flow passed with the action wins over the one kept from before. With neither, the
        // break leads to the throw at the end.
        const KxUiStateObject flow = object ? object : this->flow();
        if (!flow) break;
        setFlow(flow);
        if (flow->shouldAuthorize()) {
            // A flow without a login view still goes through showAuthorizingView, because its
            // callback is what starts the login.
            const bool visible = flow->shouldShowAuthorizingView();
            if (visible) s.authorizingStateView().updateView(flow);
            // The callback holds the state weakly, so it does nothing if the state is gone by the
            // time it runs.
            std::weak_ptr<KxUiState> weak = weak_from_this();
            s.showAuthorizingView(!visible, [weak] {
                if (auto state = weak.lock()) static_cast<KxSharingAuthorizingState&>(*state).startAuthorizing();
            });
        } else {
            fire(KxSharingActionEnter, s.publishingState(), flow);
        }
        return;
    }
    case KxSharingActionResumePublishing: {
        // Unlike Enter, this does not ask shouldAuthorize() and starts no login.
        const KxUiStateObject flow = object ? object : this->flow();
        if (!flow) break;
        setFlow(flow);
        fire(KxSharingActionEnter, s.publishingState(), flow);
        return;
    }
    case KxSharingActionBack:
    case KxSharingActionErrorDismissed:
        fire(KxSharingActionBack, s.editMessageState(), this->flow());
        return;
    case KxSharingActionClose:
        // No transition is fired here; the stage moves on when the flow reports an outcome to the
        // feedback.
        if (this->flow()) this->flow()->cancelAuthorizing();
        return;
    default:
        break;
    }
    throwOnUnknownAction(action, from);
}

void KxSharingAuthorizingState::startAuthorizing() {
    const KxSharingFlowPtr flow = this->flow();
    if (!flow) return;
    KxSharingScreen& s = screen();
    if (flow->shouldSaveData()) s.saveFlowsData();
    // The first slot, progress, is empty: this stage has no progress handler.
    auto feedback = makeStageFeedback({
        {},
        [](KxSharingCommonState& st) { self(st).onCancel(); },
        [](KxSharingCommonState& st) { self(st).onFinish(); },
        [](KxSharingCommonState& st, const foundation::Error& e) { self(st).onError(e); },
    });
    flow->authorizeWithFeedback(feedback, s.flowPresentingViewController());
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
    // The stage stays current while the alert is up; KxSharingActionErrorDismissed then leads back
    // to editing.
    s.authorizingStateView().showError(error, flow());
}
