/*
 * Shows one figure that turns solid from the bottom up, redrawing the whole picture for each
 * accepted progress value. It borrows the minimum step and the bottom-part helper of the character
 * bar view, and lays the solid part over a half-transparent top.
 */
#include "Classes/startup/KxStartupCharacterProgressView.h"

#include <cmath>

#include "Classes/startup/KxStartupCharacterBarView.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/ui/GraphicsContext.h"

KxStartupCharacterProgressView::KxStartupCharacterProgressView(const ui::Rect& frame) : KxStartupProgressView(frame) {
    const bool tablet = foundation::DeviceProfile::current().isTablet();
    img_ = ui::Image::named(tablet ? "extractfigure2_zibbo2@2x.png" : "extractfigure2_zibbo2.png");
    const ui::Size size = img_ ? img_->size() : ui::Size{};
    setFrame({frame.x(), frame.y(), size.width, size.height});
    imgView_ = std::make_shared<ui::ImageView>(ui::Rect(0, 0, size.width, size.height));
    addSubview(imgView_);
}

void KxStartupCharacterProgressView::setProgress(float p) {
    // Zero is ignored without being stored, so the view stays empty until the first other value.
    if (p == 0 || (lastProgress_ > 0 && p - lastProgress_ < KxStartupCharacterBarView::kMinimumStep)) return;
    lastProgress_ = p;
    if (!img_) return;
    const ui::Size size = img_->size();
    // With a height of 200 and progress 0.25, `e` is 150: the top 150 points are translucent and
    // the bottom 50 solid.
    const double e = std::trunc(size.height - p * size.height);
    ui::ImagePtr solid = revealFromBottom(*img_, size.height - e);
    imgView_->setImage(ui::drawImage(size, false, img_->scale(), [&](ui::GraphicsContext& ctx) {
        // The top part (height e) translucent, the bottom part solid.
        ctx.saveState();
        // Keeps the translucent copy out of the solid part, where it would show through soft
        // edges. The clip has to be undone before the solid part is drawn, as that lies wholly
        // outside it.
        ctx.clipToRect({0, 0, size.width, e});
        img_->drawAtPoint(ctx, {0, 0}, 0.5);
        ctx.restoreState();
        if (solid && e < size.height) solid->drawAtPoint(ctx, {0, 0});
    }));
}
