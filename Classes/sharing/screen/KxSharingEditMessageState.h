#pragma once

// The edit-message stage: shows the edit view when the flow edits a message,
// else passes the flow on (forward to authorizing, back to converting). OK
// fills the flow from the view and goes on. Main thread.

#include "Classes/sharing/screen/KxSharingCommonState.h"

class KxSharingEditMessageState : public KxSharingCommonState {
public:
    void onAction(long action, const KxUiStateObject& object, KxUiState* from) override;
    std::string description() const override { return "KxSharingEditMessageState"; }
};
