/*
 * Adds a fixed message and a bar to the common progress layout, refreshes the flow's part when
 * given a flow, and reports a failed conversion in an alert whose texts do not depend on the flow.
 */
#include "Classes/sharing/views/KxSharingConvertingView.h"

void KxSharingConvertingView::loadViewWithFrame(const ui::Rect& frame) {
    KxSharingMessageProgressCommonView::loadViewWithFrame(frame);
    setProgressType(kBar);
    updateMessage("Converting video...");
}

void KxSharingConvertingView::viewDidAppear() { disableIdleTimer(); }

void KxSharingConvertingView::updateView(const KxSharingFlowPtr& flow) {
    if (flow) updateFlowView(*flow);
}

void KxSharingConvertingView::showError() {
    nudgeIdleTimer();
    auto alert = std::make_shared<ui::AlertView>(
        "Video converting failed", "Please ensure you have enough space left on the device to make a video (20MB+).",
        alertDelegate(), "OK");
    alert->show();
}
