#pragma once

// The convert stage: exports the video when the flow converts, else passes
// the flow on to the edit stage. A cancelled or failed conversion ends on the
// main view. Main thread.

#include "Classes/sharing/screen/KxSharingStageState.h"

class KxSharingConvertingState : public KxSharingStageState {
public:
    std::string description() const override { return "KxSharingConvertingState"; }

    // The conversion's outcomes (through the stage's feedback).
    void onProgressChange(float progress);
    void onCancel();
    void onFinish();
    void onError();

protected:
    void enterWithFlow(const KxSharingFlowPtr& flow) override;
    KxUiStatePtr stateBefore() override { return screen().mainState(); }
    void cancelTask(KxSharingFlow& flow) override { flow.cancelConverting(); }

private:
    void startConverting();
};
