#pragma once

// The authorize stage: logs in when the flow needs it (saving all flows' data
// first when the flow may leave the app), else passes the flow on to
// publishing; 7 resumes publishing after the return from the Facebook app.
// Main thread.

#include "Classes/sharing/screen/KxSharingStageState.h"

class KxSharingAuthorizingState : public KxSharingStageState {
public:
    void onAction(long action, const KxUiStateObject& object, KxUiState* from) override;
    std::string description() const override { return "KxSharingAuthorizingState"; }

    // The login's outcomes (through the stage's feedback).
    void onCancel();
    void onFinish();
    void onError(const foundation::Error& error);

protected:
    void enterWithFlow(const KxSharingFlowPtr& flow) override;
    KxUiStatePtr stateBefore() override { return screen().editMessageState(); }
    void cancelTask(KxSharingFlow& flow) override { flow.cancelAuthorizing(); }

private:
    void startAuthorizing();
};
