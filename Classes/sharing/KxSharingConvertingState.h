#pragma once

// The convert stage: exports the video when the flow converts, else passes
// the flow on to the edit stage. A cancelled or failed conversion ends on the
// main view. Main thread.

#include "Classes/sharing/KxSharingCommonState.h"

class KxSharingConvertingState : public KxSharingCommonState {
public:
    void onAction(long action, const KxUiStateObject& object, KxUiState* from) override;
    std::string description() const override { return "KxSharingConvertingState"; }

    // The conversion's outcomes (through the stage's feedback).
    void onProgressChange(float progress);
    void onCancel();
    void onFinish();
    void onError();

private:
    void startConverting();
};
