#pragma once

// Holds the current state and dispatches integer actions to it. Firing in
// another state first leaves the current one and enters the target; firing
// in the current state neither leaves nor re-enters it. Dispatch is
// immediate and nested: a handler that fires another action runs it to
// completion before returning. Main thread only (dispatch throws "Not
// running on main thread" elsewhere).

#include "Classes/sharing/screen/KxUiState.h"

class KxUiStateManager {
public:
    void fireAction(long action, const KxUiStatePtr& state, const KxUiStateObject& object);
    // In the current state, without an object.
    void fireAction(long action);
    // In the current state.
    void fireAction(long action, const KxUiStateObject& object);
    // In `state`, without an object.
    void fireAction(long action, const KxUiStatePtr& state);

    bool stateChanging() const { return stateChanging_; }
    const KxUiStatePtr& currentState() const { return currentState_; }

private:
    bool stateChanging_ = false;
    KxUiStatePtr currentState_;
};
