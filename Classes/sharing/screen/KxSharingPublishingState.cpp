/*
 * Runs the publish and spreads its result. The view change comes first and startPublishing is its
 * completion; the outcomes then go to the event observer, and finish and error also to the main
 * view, before the state moves on or shows the error.
 */
#include "Classes/sharing/screen/KxSharingPublishingState.h"

void KxSharingPublishingState::enterWithFlow(const KxSharingFlowPtr& flow) {
    KxSharingScreen& s = screen();
    const bool visible = flow->shouldShowPublishingView();
    if (visible) {
        s.publishingStateView().updateView(flow);
        s.publishingStateView().updateProgress(0.0f);
    }
    // Called for a hidden view too, because its completion is what starts the publish.
    s.showPublishingView(!visible, foundation::bindWeak(weakSelf<KxSharingPublishingState>(), &KxSharingPublishingState::startPublishing));
}

void KxSharingPublishingState::startPublishing() {
    const KxSharingFlowPtr flow = this->flow();
    if (!flow) return;
    KxSharingScreen& s = screen();
    flow->publishWithFeedback(makeFeedbackCallingOutcomes<KxSharingPublishingState>(), s.flowPresentingViewController());
}

void KxSharingPublishingState::onProgressChange(float progress) {
    KxSharingPublishingStateView& view = screen().publishingStateView();
    view.updateProgress(progress);
    // Progress 0.4 keeps the button on show and 1.0 hides it. For a flow that cannot cancel, the
    // button is left as it was.
    if (flow() && flow()->canCancelPublishing()) view.setCloseButtonHidden(progress >= 1.0f);
}

void KxSharingPublishingState::onCancel() {
    KxSharingScreen& s = screen();
    if (auto observer = s.eventObserver(); observer && flow()) observer->onPublishCancelForFlow(*flow());
    // Authorizing answers a Back by passing it to the edit state, so the user lands on the message
    // view, or on the main view when the flow has no message.
    fire(KxSharingActionBack, s.authorizingState(), flow());
}

void KxSharingPublishingState::onFinish() {
    KxSharingScreen& s = screen();
    if (auto observer = s.eventObserver(); observer && flow()) observer->onPublishFinishForFlow(*flow());
    s.mainStateView().onPublishFinishForFlow(flow());
    fire(KxSharingActionEnter, s.afterPublishState(), flow());
}

void KxSharingPublishingState::onError(const foundation::Error& error) {
    KxSharingScreen& s = screen();
    if (auto observer = s.eventObserver(); observer && flow()) observer->onPublishError(error, *flow());
    s.mainStateView().onPublishError(error, flow());
    s.publishingStateView().showError(error, flow());
}
