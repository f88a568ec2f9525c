#pragma once

// What the sharing screen asks of each of its stage views: build the
// content for a frame once, and hear (when a view answers to them) of its
// slides in and out. Main thread.

#include <memory>

#include "platform/ui/Geometry.h"

class KxUiStateManager;

class KxSharingView {
public:
    virtual ~KxSharingView() = default;

    // The state machine, set by the screen before loadViewWithFrame.
    virtual void setStateManager(std::shared_ptr<KxUiStateManager> manager) = 0;
    virtual void loadViewWithFrame(const ui::Rect& frame) = 0;

    // Optional: a view that answers to an appearance step overrides its
    // answersTo... probe and the step.
    virtual bool answersToViewWillAppear() const { return false; }
    virtual bool answersToViewDidAppear() const { return false; }
    virtual bool answersToViewWillDisappear() const { return false; }
    virtual bool answersToViewDidDisappear() const { return false; }
    virtual void viewWillAppear() {}
    virtual void viewDidAppear() {}
    virtual void viewWillDisappear() {}
    virtual void viewDidDisappear() {}
};
