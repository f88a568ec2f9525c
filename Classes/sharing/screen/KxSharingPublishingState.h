#pragma once

// The publish stage: always runs; the publishing view stays hidden when the
// flow shows its own screen. With a cancellable publish the close button is
// hidden from progress 1.0 on. Main thread.

#include "Classes/sharing/screen/KxSharingStageState.h"

class KxSharingPublishingState : public KxSharingStageState {
public:
    std::string description() const override { return "KxSharingPublishingState"; }

    // The publish's outcomes (through the stage's feedback).
    void onProgressChange(float progress);
    void onCancel();
    void onFinish();
    void onError(const foundation::Error& error);

protected:
    void enterWithFlow(const KxSharingFlowPtr& flow) override;
    KxUiStatePtr stateBefore() override { return screen().authorizingState(); }
    void cancelTask(KxSharingFlow& flow) override { flow.cancelPublishing(); }

private:
    void startPublishing();
};
