#pragma once

// The layout the converting, authorizing, publishing and after-publish
// views share: the service's logo above the panel's middle, a message on
// the panel, and below it a progress bar (type 1), a spinning indicator
// (type 2) or nothing (type 0). Main thread.

#include <memory>
#include <string>

#include "Classes/sharing/flows/KxSharingFlow.h"
#include "Classes/sharing/views/KxSharingCommonView.h"
#include "Classes/sharing/views/KxSharingLabel.h"
#include "KxMarketing/UI/KxProgressBar.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"

class KxSharingMessageProgressCommonView : public KxSharingCommonView {
public:
    enum ProgressType : unsigned { kMessageOnly = 0, kBar = 1, kIndicator = 2 };

    void loadViewWithFrame(const ui::Rect& frame) override;
    // Throws "Unknown progressType %lu" for another value.
    void setProgressType(unsigned type);
    unsigned progressType() const { return progressType_; }
    // The logo of the flow and the close button enabled again.
    virtual void updateFlowView(const KxSharingFlow& flow);
    void updateIcon(ui::ImagePtr image);
    void updateMessage(const std::string& text);
    void updateProgressValue(float progress);

    bool answersToViewWillAppear() const override { return true; }
    bool answersToViewDidDisappear() const override { return true; }
    void viewWillAppear() override;
    void viewDidDisappear() override;
    // Disables the close button (a second press sends nothing), then action 3.
    void onClosePress() override;

    // "Unknown icon ID: %@" for an id outside the table.
    static std::string findIconForFlowId(const std::string& id);

    ui::ImageView* iconImageView() const { return iconImageView_.get(); }
    KxSharingLabel* progressLabel() const { return progressLabel_.get(); }
    KxProgressBar* progressBar() const { return progressBar_.get(); }
    ui::ActivityIndicatorView* indeterminateProgress() const { return indeterminateProgress_.get(); }

    // The idle timer disabled and at once enabled again (auto-lock in force).
    static void nudgeIdleTimer();
    static void disableIdleTimer();

protected:
    // A weak alert delegate that forwards the dismissal to this view.
    std::weak_ptr<ui::AlertViewDelegate> alertDelegate();
    virtual void alertClickedButtonAtIndex(int index);
    // Fires action 6 (error alert dismissed).
    void fireErrorDismissed();

private:
    class AlertForwarder;
    unsigned progressType_ = kMessageOnly;
    std::shared_ptr<ui::ImageView> iconImageView_;
    std::shared_ptr<KxSharingLabel> progressLabel_;
    std::shared_ptr<KxProgressBar> progressBar_;
    std::shared_ptr<ui::ActivityIndicatorView> indeterminateProgress_;
    std::shared_ptr<AlertForwarder> alertForwarder_;
};
