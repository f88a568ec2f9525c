/*
 * Runs the export or skips it. When the flow converts, the view is prepared first and
 * startConverting runs as its completion; progress then goes to the view, and cancel or finish
 * fires the next state.
 */
#include "Classes/sharing/screen/KxSharingConvertingState.h"

void KxSharingConvertingState::enterWithFlow(const KxSharingFlowPtr& flow) {
    KxSharingScreen& s = screen();
    if (flow->shouldConvert()) {
        s.convertingStateView().updateView(flow);
        // Clears the value an earlier run may have left before the view slides in.
        s.convertingStateView().updateProgress(0.0f);
        s.showConvertingView(foundation::bindWeak(weakSelf<KxSharingConvertingState>(), &KxSharingConvertingState::startConverting));
    } else {
        fire(KxSharingActionEnter, s.editMessageState(), flow);
    }
}

void KxSharingConvertingState::startConverting() {
    const KxSharingFlowPtr flow = this->flow();
    if (!flow) return;
    flow->convertWithFeedback(makeFeedbackCallingOutcomes<KxSharingConvertingState>());
}

void KxSharingConvertingState::onProgressChange(float progress) { screen().convertingStateView().updateProgress(progress); }

void KxSharingConvertingState::onCancel() {
    KxSharingScreen& s = screen();
    if (auto observer = s.eventObserver(); observer && flow()) observer->onConvertCancelForFlow(*flow());
    // The main state treats Back and Enter alike, so this simply shows the main view.
    fire(KxSharingActionBack, s.mainState(), flow());
}

void KxSharingConvertingState::onFinish() {
    KxSharingScreen& s = screen();
    if (auto observer = s.eventObserver(); observer && flow()) observer->onConvertFinishForFlow(*flow());
    fire(KxSharingActionEnter, s.editMessageState(), flow());
}

void KxSharingConvertingState::onError() {
    KxSharingScreen& s = screen();
    if (auto observer = s.eventObserver(); observer && flow()) observer->onConvertErrorForFlor(*flow());
    // No state change here: dismissing the error arrives as KxSharingActionErrorDismissed, which
    // the base class turns into a Back to the main state.
    s.convertingStateView().showError();
}
