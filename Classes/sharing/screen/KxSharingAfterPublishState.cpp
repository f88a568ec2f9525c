/*
 * Chooses between three ways to end a share once a flow enters: link sharing, a result view with a
 * countdown, or the main state at once. The countdown is a delayed call registered on this object
 * under kAutoCloseCall, and scheduling, cancelling and the pending query must all use that same
 * name.
 */
#include "Classes/sharing/screen/KxSharingAfterPublishState.h"

namespace {
constexpr const char* kAutoCloseCall = "afterAutoCloseDelay";
}

void KxSharingAfterPublishState::onAction(long action, const KxUiStateObject& object, KxUiState* from) {
    KxSharingScreen& s = screen();
    switch (action) {
    case KxSharingActionEnter: {
        const KxSharingFlowPtr flow = adoptFlow(object);
        // With neither a brought nor a kept flow, Enter is handled like an unknown action.
        if (!flow) break;
        std::weak_ptr<KxUiState> weak = weak_from_this();
        if (flow->shouldShowPublishingView()) {
            if (flow->shouldOpenLinkSharing()) {
                const bool opened = s.openLinkSharingForFlow(flow, [weak] {
                    auto state = std::static_pointer_cast<KxSharingAfterPublishState>(weak.lock());
                    // The screen's destructor clears this pointer, and screen() would throw
                    // without it.
                    if (state && state->viewController())
                        state->fire(KxSharingActionEnter, state->screen().mainState(), state->flow());
                });
                // When no link screen was presented, control goes on to the result view below.
                if (opened) return;
            }
            s.afterPublishStateView().updateView(flow);
            s.showAfterPublishView(false);
            // Drops a countdown left from an earlier entry, which would otherwise cut this one
            // short.
            cancelPrevious(kAutoCloseCall);
            performAfter(kAutoCloseCall, kAutoCloseDelay, [weak] {
                if (auto state = std::static_pointer_cast<KxSharingAfterPublishState>(weak.lock()))
                    state->afterAutoCloseDelay();
            });
        } else {
            fire(KxSharingActionEnter, s.mainState(), flow);
        }
        return;
    }
    case KxSharingActionClose:
        cancelPrevious(kAutoCloseCall);
        fire(KxSharingActionEnter, s.mainState(), this->flow());
        return;
    default:
        break;
    }
    throwOnUnknownAction(action, from);
}

void KxSharingAfterPublishState::afterAutoCloseDelay() {
    // A countdown that ends after the state was left must not pull the screen back to main.
    if (!entered() || !viewController()) return;
    fire(KxSharingActionEnter, screen().mainState(), flow());
}

bool KxSharingAfterPublishState::hasPendingAutoClose() const {
    return foundation::RunLoop::main().hasPending(static_cast<const foundation::RunLoopTarget*>(this), kAutoCloseCall);
}
