#pragma once

// The authorize stage: logs in when the flow needs it (saving all flows' data
// first when the flow may leave the app), else passes the flow on to
// publishing; 7 resumes publishing after the return from the Facebook app.
// Main thread.

#include "Classes/sharing/KxSharingCommonState.h"

class KxSharingAuthorizingState : public KxSharingCommonState {
public:
    void onAction(long action, const KxUiStateObject& object, KxUiState* from) override;
    std::string description() const override { return "KxSharingAuthorizingState"; }

    // The login's outcomes (through the stage's feedback).
    void onCancel();
    void onFinish();
    void onError(const foundation::Error& error);

private:
    void startAuthorizing();
};
