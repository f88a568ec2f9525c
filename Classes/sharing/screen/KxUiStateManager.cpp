/*
 * Moves to the requested state if it differs, then hands it the action before returning; the
 * shorter overloads all end in the first.
 */
#include "Classes/sharing/screen/KxUiStateManager.h"

#include "platform/foundation/RunLoop.h"

void KxUiStateManager::fireAction(long action, const KxUiStatePtr& state, const KxUiStateObject& object) {
    foundation::ensureMainThread();
    stateChanging_ = true;
    // Kept alive through the handlers, even when they switch state.
    KxUiStatePtr caller = currentState_;
    // A null state means no switch; if none is current either, the action is silently dropped.
    if (state && state != currentState_) {
        if (currentState_) currentState_->onExit(state.get());
        currentState_ = state;
        currentState_->onEnter(caller.get());
    }
    // Cleared before the handler runs, so stateChanging() covers exit and entry only.
    stateChanging_ = false;
    KxUiStatePtr target = currentState_;
    if (target) target->onAction(action, object, caller.get());
}

void KxUiStateManager::fireAction(long action) { fireAction(action, currentState_, nullptr); }

void KxUiStateManager::fireAction(long action, const KxUiStateObject& object) {
    fireAction(action, currentState_, object);
}

void KxUiStateManager::fireAction(long action, const KxUiStatePtr& state) { fireAction(action, state, nullptr); }
