/*
 * Base behaviour of a state: entering and leaving only update bookkeeping, while an action throws
 * unless a derived state overrides the handler.
 */
#include "Classes/sharing/screen/KxUiState.h"

#include "Classes/sharing/KxSharingExceptions.h"

void KxUiState::onEnter(KxUiState* leaving) {
    // Null when no state was current; afterwards previousState() also turns null once the state
    // left has been destroyed.
    previousState_ = leaving ? leaving->weak_from_this() : std::weak_ptr<KxUiState>();
    entered_ = true;
}

void KxUiState::onExit(KxUiState*) { entered_ = false; }

void KxUiState::onAction(long, const KxUiStateObject&, KxUiState*) {
    throw KxInternalInconsistencyException("Not implemented");
}

void KxUiState::throwOnUnknownAction(long action, KxUiState* caller) const {
    auto describe = [](const KxUiState* s) { return s ? s->description() : std::string("(null)"); };
    throw KxInternalInconsistencyException("Unknown action = " + std::to_string(action) +
                                           ", state = " + describe(this) + ", callerState = " + describe(caller) +
                                           ", previous state = " + describe(previousState()));
}
