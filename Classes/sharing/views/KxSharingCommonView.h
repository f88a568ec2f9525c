#pragma once

// The base of the sharing screen's stage views: the panel every view draws
// its content on (the tablet panel at its size, the phone panel stretched
// at its middle, the whole screen on a tall phone) centred in the view, and
// the close button at the panel's top right corner, which fires the close
// action (3) in the state machine. Also the device-family rules and the
// "whole points" rounding the views share. Main thread.

#include <memory>

#include "Classes/sharing/views/KxSharingView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

class KxSharingCommonView : public ui::View, public KxSharingView {
public:
    explicit KxSharingCommonView(const ui::Rect& frame = {}) : ui::View(frame) {}

    void setStateManager(std::shared_ptr<KxUiStateManager> manager) override { stateManager_ = std::move(manager); }
    const std::shared_ptr<KxUiStateManager>& stateManager() const { return stateManager_; }
    void loadViewWithFrame(const ui::Rect& frame) override;
    // Fires action 3; subclasses end their own handling by calling this.
    virtual void onClosePress();

    ui::ImageView* backgroundView() const { return backgroundView_.get(); }
    ui::Button* closeButton() const { return closeButton_.get(); }

    // Device families: tablets, tall phones (568 points on the longer side)
    // and the other phones.
    static bool isTablet();
    static bool isTallPhone();
    // Truncated to a whole number of points.
    static double whole(double v);
    // The panel's frame in this view's coordinates.
    ui::Rect panelFrame() const;

protected:
    std::shared_ptr<KxUiStateManager> stateManager_;
    std::shared_ptr<ui::ImageView> backgroundView_;
    std::shared_ptr<ui::Button> closeButton_;
};
