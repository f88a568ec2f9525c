/*
 * Answers the main view's buttons by calling the screen, and starts a share by entering the
 * converting state with the chosen flow.
 */
#include "Classes/sharing/screen/KxSharingMainState.h"

void KxSharingMainState::onAction(long action, const KxUiStateObject& object, KxUiState* from) {
    KxSharingScreen& s = screen();
    switch (action) {
    case KxSharingActionBack:
    case KxSharingActionEnter:
        s.showMainView(nullptr);
        return;
    case KxSharingActionClose:
        // Told before close(), whose block may let go of the screen.
        if (auto observer = s.eventObserver()) observer->onSharingClose(s.shareType());
        s.close();
        return;
    case KxSharingActionPlay:
        if (auto observer = s.eventObserver()) observer->onSharingPlayback(s.shareType());
        s.showPlaybackViewWithCcompletion(nullptr);
        return;
    case KxSharingActionFlowSelected:
        // A selection without a flow is handled like an unknown action.
        if (!object) break;
        if (auto observer = s.eventObserver()) observer->onFlowSelect(*object);
        fire(KxSharingActionEnter, s.convertingState(), object);
        return;
    default:
        break;
    }
    throwOnUnknownAction(action, from);
}
