/*
 * Shows the message view or steps over it, keeping the direction of travel. A Back for a flow
 * without a message goes to the converting state, which passes it on to the main state; answering
 * with Enter would send the user forward again.
 */
#include "Classes/sharing/screen/KxSharingEditMessageState.h"

void KxSharingEditMessageState::onAction(long action, const KxUiStateObject& object, KxUiState* from) {
    KxSharingScreen& s = screen();
    switch (action) {
    case KxSharingActionBack:
    case KxSharingActionEnter: {
        const KxSharingFlowPtr flow = adoptFlow(object);
        if (!flow) break;
        if (flow->shouldEditMessage()) {
            s.editMessageStateView().updateView(flow);
            s.showEditMessageView(nullptr);
        } else if (action == KxSharingActionBack) {
            fire(KxSharingActionBack, s.convertingState(), flow);
        } else {
            fire(KxSharingActionEnter, s.authorizingState(), flow);
        }
        return;
    }
    case KxSharingActionOk:
        if (!this->flow()) break;
        // The text must be in the flow before authorizing is entered, since that stage may save
        // the flows' data or pass straight on to publishing.
        s.editMessageStateView().fillFlowWithData(this->flow());
        fire(KxSharingActionEnter, s.authorizingState(), this->flow());
        return;
    case KxSharingActionClose:
        fire(KxSharingActionBack, s.convertingState(), this->flow());
        return;
    default:
        break;
    }
    throwOnUnknownAction(action, from);
}
