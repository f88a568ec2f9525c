#pragma once

// A flow whose whole publishing interface is a compose sheet (no publishing
// view), on top of the flow kind's base: available when the sheet's
// controller is; a post reports onStart, then onFinish with no object when
// the sheet sent it and onCancel when not. Main thread.

#include <any>
#include <functional>
#include <memory>
#include <utility>

#include "Classes/sharing/feedback/KxTaskFeedback.h"

template <class FlowBase, class SheetController>
class KxComposeSheetSharingFlow : public FlowBase {
public:
    explicit KxComposeSheetSharingFlow(std::shared_ptr<SheetController> sharingController)
        : sharingController_(std::move(sharingController)) {}

    bool isAvailable() const override { return sharingController_->isAvailable(); }
    bool shouldShowPublishingView() const override { return false; }

protected:
    const std::shared_ptr<SheetController>& sharingController() const { return sharingController_; }

    // onStart now; the completion for the sheet reports on `feedback`.
    static std::function<void(bool sent)> startSheetFeedback(KxTaskFeedbackPtr feedback) {
        if (feedback) feedback->onStart();
        return [feedback](bool sent) {
            if (!feedback) return;
            if (sent) feedback->onFinish(std::any());
            else feedback->onCancel();
        };
    }

private:
    std::shared_ptr<SheetController> sharingController_;
};
