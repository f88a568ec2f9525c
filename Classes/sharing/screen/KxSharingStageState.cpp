/*
 * Routes a stage's actions to hooks of the derived class: Enter to enterWithFlow, Close to
 * cancelTask, and Back to the state named by stateBefore, so a Back passes through without showing
 * this stage.
 */
#include "Classes/sharing/screen/KxSharingStageState.h"

void KxSharingStageState::onAction(long action, const KxUiStateObject& object, KxUiState* from) {
    (void)screen();  // a stage without its screen is an inconsistency, whatever the action
    switch (action) {
    case KxSharingActionEnter:
        if (const KxSharingFlowPtr flow = adoptFlow(object)) {
            enterWithFlow(flow);
            return;
        }
        break;
    case KxSharingActionBack:
    case KxSharingActionErrorDismissed:
        fire(KxSharingActionBack, stateBefore(), flow());
        return;
    case KxSharingActionClose:
        if (flow()) cancelTask(*flow());
        return;
    default:
        break;
    }
    throwOnUnknownAction(action, from);
}
