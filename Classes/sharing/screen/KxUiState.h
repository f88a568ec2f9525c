#pragma once

// A state of a KxUiStateManager: entered and left by the manager, and given
// the actions fired in it. Main thread.

#include <memory>
#include <string>

#include "Classes/sharing/flows/KxSharingFlow.h"

// The object that goes with an action (the flow it concerns, or none).
using KxUiStateObject = std::shared_ptr<KxSharingFlow>;

class KxUiState : public std::enable_shared_from_this<KxUiState> {
public:
    virtual ~KxUiState() = default;

    // Records the state being left as previousState and marks this one entered.
    virtual void onEnter(KxUiState* leaving);
    // Clears entered.
    virtual void onExit(KxUiState* entering);
    // The state's transition function; `from` is the state that was current
    // when the action was fired. The base throws "Not implemented".
    virtual void onAction(long action, const KxUiStateObject& object, KxUiState* from);

    bool entered() const { return entered_; }
    KxUiState* previousState() const { return previousState_.lock().get(); }

    // A stable description for the exception texts (the class name).
    virtual std::string description() const { return "KxUiState"; }

protected:
    // Throws KxInternalInconsistencyException("Unknown action = <action>,
    // state = <this>, callerState = <caller>, previous state = <previous>").
    [[noreturn]] void throwOnUnknownAction(long action, KxUiState* caller) const;

private:
    bool entered_ = false;
    std::weak_ptr<KxUiState> previousState_;  // not retained
};

using KxUiStatePtr = std::shared_ptr<KxUiState>;
