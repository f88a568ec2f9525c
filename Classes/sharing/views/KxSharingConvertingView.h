#pragma once

// The view shown while the recording is exported: the flow's logo,
// "Converting video..." and a progress bar; keeps the device awake; a
// failure becomes the "Video converting failed" alert, whose dismissal
// fires action 6. Main thread.

#include "Classes/sharing/views/KxSharingMessageProgressCommonView.h"
#include "Classes/sharing/views/KxSharingStateViews.h"

class KxSharingConvertingView : public KxSharingMessageProgressCommonView, public KxSharingConvertingStateView {
public:
    void loadViewWithFrame(const ui::Rect& frame) override;
    bool answersToViewDidAppear() const override { return true; }
    void viewDidAppear() override;

    void updateView(const KxSharingFlowPtr& flow) override;
    void updateProgress(float progress) override { updateProgressValue(progress); }
    void showError() override;
};
