/*
 * Runs the upload stage, the last one before the closing view. Entering stores the flow, prepares
 * the view if the flow wants one, and starts publishing from the view callback. The flow's
 * feedback then decides: success goes on to the after-publish stage, cancelling goes back through
 * the authorize stage, and an error waits until its alert is dismissed. The main view is told of
 * success and failure, but not of a cancel.
 */
#include "Classes/sharing/KxSharingPublishingState.h"

namespace {

// The cast is unchecked and relies on the feedback handing back the state that made it.
KxSharingPublishingState& self(KxSharingCommonState& s) { return static_cast<KxSharingPublishingState&>(s); }

}  // namespace

void KxSharingPublishingState::onAction(long action, const KxUiStateObject& object, KxUiState* from) {
    KxSharingScreen& s = screen();
    switch (action) {
    case KxSharingActionEnter: {
        const KxUiStateObject flow = object ? object : this->flow();
        if (!flow) break;
        setFlow(flow);
        // Flows that bring their own screen return false here. They skip the view's setup but
        // still pass through showPublishingView, whose callback starts the publishing.
        const bool visible = flow->shouldShowPublishingView();
        if (visible) {
            s.publishingStateView().updateView(flow);
            s.publishingStateView().updateProgress(0.0f);
        }
        // The callback holds the state weakly, so nothing is published if the state is gone by
        // then.
        std::weak_ptr<KxUiState> weak = weak_from_this();
        s.showPublishingView(!visible, [weak] {
            if (auto state = weak.lock()) static_cast<KxSharingPublishingState&>(*state).startPublishing();
        });
        return;
    }
    case KxSharingActionBack:
    case KxSharingActionErrorDismissed:
        // The authorize stage answers Back by firing Back to the edit stage, so the user ends up
        // editing the message and not at a new login.
        fire(KxSharingActionBack, s.authorizingState(), this->flow());
        return;
    case KxSharingActionClose:
        // Only a request to the flow; the stage changes when the flow reports the cancel to the
        // feedback.
        if (this->flow()) this->flow()->cancelPublishing();
        return;
    default:
        break;
    }
    throwOnUnknownAction(action, from);
}

void KxSharingPublishingState::startPublishing() {
    const KxSharingFlowPtr flow = this->flow();
    if (!flow) return;
    KxSharingScreen& s = screen();
    auto feedback = makeStageFeedback({
        [](KxSharingCommonState& st, float x) { self(st).onProgressChange(x); },
        [](KxSharingCommonState& st) { self(st).onCancel(); },
        [](KxSharingCommonState& st) { self(st).onFinish(); },
        [](KxSharingCommonState& st, const foundation::Error& e) { self(st).onError(e); },
    });
    flow->publishWithFeedback(feedback, s.flowPresentingViewController());
}

void KxSharingPublishingState::onProgressChange(float progress) {
    KxSharingPublishingStateView& view = screen().publishingStateView();
    view.updateProgress(progress);
    // At 0.5 the close button is shown; at 1.0 everything is sent and it is hidden. For a flow
    // that cannot cancel publishing, the button is left as it is.
    if (flow() && flow()->canCancelPublishing()) view.setCloseButtonHidden(progress >= 1.0f);
}

void KxSharingPublishingState::onCancel() {
    KxSharingScreen& s = screen();
    if (auto observer = s.eventObserver(); observer && flow()) observer->onPublishCancelForFlow(*flow());
    fire(KxSharingActionBack, s.authorizingState(), flow());
}

void KxSharingPublishingState::onFinish() {
    KxSharingScreen& s = screen();
    if (auto observer = s.eventObserver(); observer && flow()) observer->onPublishFinishForFlow(*flow());
    // The main view hears of the result before the transition is fired, while this stage is still
    // handling it.
    s.mainStateView().onPublishFinishForFlow(flow());
    fire(KxSharingActionEnter, s.afterPublishState(), flow());
}

void KxSharingPublishingState::onError(const foundation::Error& error) {
    KxSharingScreen& s = screen();
    if (auto observer = s.eventObserver(); observer && flow()) observer->onPublishError(error, *flow());
    s.mainStateView().onPublishError(error, flow());
    // The stage stays current until the alert is dismissed, which then takes the same way back as
    // a cancel.
    s.publishingStateView().showError(error, flow());
}
