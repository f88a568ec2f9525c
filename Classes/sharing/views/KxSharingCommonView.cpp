/*
 * Builds the skeleton shared by the stage views and offers the measurements they lay out with. The
 * panel is placed first, because the close button's position is derived from its frame. Subclasses
 * run loadViewWithFrame before adding their own content, since panelFrame is an empty rectangle
 * until then. A close tap goes through the virtual onClosePress, so a subclass can postpone the
 * action.
 */
#include "Classes/sharing/views/KxSharingCommonView.h"

#include <algorithm>
#include <cmath>

#include "Classes/sharing/screen/KxSharingCommonState.h"
#include "Classes/sharing/screen/KxUiStateManager.h"
#include "KxMarketing/UI/KxPurrvoUtils.h"
#include "platform/foundation/DeviceProfile.h"

bool KxSharingCommonView::isTablet() { return foundation::DeviceProfile::current().isTablet(); }

bool KxSharingCommonView::isTallPhone() {
    const auto& d = foundation::DeviceProfile::current();
    // Taking the longer side makes the answer independent of orientation: 320 by 568 and 568 by
    // 320 both match.
    return !d.isTablet() && std::max(d.screenWidth, d.screenHeight) == 568;
}

double KxSharingCommonView::whole(double v) { return std::trunc(v); }

ui::Rect KxSharingCommonView::panelFrame() const { return backgroundView_ ? backgroundView_->frame() : ui::Rect(); }

void KxSharingCommonView::loadViewWithFrame(const ui::Rect& frame) {
    setFrame(frame);
    bool tablet = isTablet();
    ui::ImagePtr panel;
    if (tablet) {
        panel = ui::Image::named("share_content_background_ipad.png");
    } else if (auto image = ui::Image::named("general_about_background.jpg")) {
        ui::Size s = image->size();
        double v = s.height / 2 - 1, h = s.width / 2 - 1;
        panel = image->resizableImage(ui::EdgeInsets{v, h, v, h}, ui::ResizingMode::Stretch);
    }
    backgroundView_ = std::make_shared<ui::ImageView>(panel);
    if (isTallPhone())
        backgroundView_->setFrame(ui::Rect(0, 0, KxPurrvoUtils::realScreenWidth(), KxPurrvoUtils::realScreenHeight()));
    backgroundView_->setCenter(ui::Point{whole(frame.width() / 2), whole(frame.height() / 2)});
    backgroundView_->setBackgroundColor(ui::Color::clear());
    addSubview(backgroundView_);

    ui::ImagePtr cross = ui::Image::named(tablet ? "ButtonCloseIpad.png" : "ButtonClose.png");
    ui::Size cs = cross ? cross->size() : ui::Size{};
    // Pushes the button 10 points out past the tablet panel's corner: with the right edge at 700,
    // the top at 40 and a cross 44 wide, it lands at 666, 30.
    double p = tablet ? 10 : 0;
    ui::Rect pf = backgroundView_->frame();
    closeButton_ = std::make_shared<ui::Button>(
        ui::Rect(whole(pf.maxX() - cs.width + p), whole(pf.minY() - p), cs.width, cs.height));
    closeButton_->setImage(cross, ui::ControlState::Normal);
    closeButton_->setImage(cross, ui::ControlState::Disabled);
    closeButton_->setExclusiveTouch(true);
    // The view owns the button and the button owns this handler, so a strong pointer would keep
    // the view alive for good.
    std::weak_ptr<ui::View> weak = weak_from_this();
    closeButton_->addTarget(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto self = std::dynamic_pointer_cast<KxSharingCommonView>(weak.lock())) self->onClosePress();
    });
    addSubview(closeButton_);
}

void KxSharingCommonView::onClosePress() {
    if (stateManager_) stateManager_->fireAction(KxSharingActionClose);
}
