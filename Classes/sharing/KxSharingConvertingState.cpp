/*
 * Runs the export stage between the main view and editing. Entering stores the flow, and a flow
 * that needs an export shows the view first and starts converting from its callback, while others
 * go straight on to editing. The flow's feedback drives the rest: progress updates the view,
 * success moves on, cancelling returns to the main view, and an error waits until it is dismissed.
 */
#include "Classes/sharing/KxSharingConvertingState.h"

namespace {

// The cast is unchecked; it relies on the feedback handing back the state that made it.
KxSharingConvertingState& self(KxSharingCommonState& s) { return static_cast<KxSharingConvertingState&>(s); }

}  // namespace

void KxSharingConvertingState::onAction(long action, const KxUiStateObject& object, KxUiState* from) {
    KxSharingScreen& s = screen();
    switch (action) {
    case KxSharingActionEnter: {
        // The passed flow comes first, then the one kept from an earlier entry, as when the action
        // carries none. With neither, the action ends in the throw below.
        const KxUiStateObject flow = object ? object : this->flow();
        if (!flow) break;
        setFlow(flow);
        if (flow->shouldConvert()) {
            s.convertingStateView().updateView(flow);
            // Progress is reset before the view is shown, so a value left from an earlier export
            // does not appear.
            s.convertingStateView().updateProgress(0.0f);
            // The callback holds the state weakly and starts nothing if the state is gone.
            std::weak_ptr<KxUiState> weak = weak_from_this();
            s.showConvertingView([weak] {
                if (auto state = weak.lock()) static_cast<KxSharingConvertingState&>(*state).startConverting();
            });
        } else {
            fire(KxSharingActionEnter, s.editMessageState(), flow);
        }
        return;
    }
    case KxSharingActionBack:
    case KxSharingActionErrorDismissed:
        fire(KxSharingActionBack, s.mainState(), this->flow());
        return;
    case KxSharingActionClose:
        // This only asks the flow to stop. The way back to the main view is taken in onCancel(),
        // when the flow reports the cancel.
        if (this->flow()) this->flow()->cancelConverting();
        return;
    default:
        break;
    }
    throwOnUnknownAction(action, from);
}

void KxSharingConvertingState::startConverting() {
    const KxSharingFlowPtr flow = this->flow();
    if (!flow) return;
    // The error's details are dropped in the last handler; onError() shows the same alert for
    // every failure.
    auto feedback = makeStageFeedback({
        [](KxSharingCommonState& s, float x) { self(s).onProgressChange(x); },
        [](KxSharingCommonState& s) { self(s).onCancel(); },
        [](KxSharingCommonState& s) { self(s).onFinish(); },
        [](KxSharingCommonState& s, const foundation::Error&) { self(s).onError(); },
    });
    flow->convertWithFeedback(feedback);
}

void KxSharingConvertingState::onProgressChange(float progress) { screen().convertingStateView().updateProgress(progress); }

void KxSharingConvertingState::onCancel() {
    KxSharingScreen& s = screen();
    if (auto observer = s.eventObserver(); observer && flow()) observer->onConvertCancelForFlow(*flow());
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
    // No transition is fired here; dismissing the error sends KxSharingActionErrorDismissed, which
    // leads back to the main view.
    s.convertingStateView().showError();
}
