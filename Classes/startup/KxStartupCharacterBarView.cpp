/*
 * Draws the first-run screen and advances it with the preparation. The constructor stacks the
 * background, the base figure, an overlay for the second figure and the progress box, in that
 * order from back to front. Each accepted progress value goes to the box and also decides how much
 * of the second figure the overlay shows, cut from the full picture by a helper that keeps its
 * size. The last accepted value is the state that filters out small steps.
 */
#include "Classes/startup/KxStartupCharacterBarView.h"

#include <algorithm>
#include <cmath>

#include "KxMarketing/UI/KxPurrvoUtils.h"
#include "KxMarketing/Utils/KxLocalizationLib.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Window.h"

namespace {

// The picture rewrapped at scale `s` (none stays none).
ui::ImagePtr picture(const char* name, double s) {
    ui::ImagePtr image = ui::Image::named(name);
    return image ? image->withScale(s) : nullptr;
}

// Compares the longer side, so the answer is the same in portrait and landscape.
bool isTallPhoneScreen() {
    const ui::Rect b = ui::Screen::bounds();
    return std::max(b.width(), b.height()) == 568;
}

}  // namespace

// The result keeps the full size of `image`, so a view showing it need not move as the visible
// part grows. With a height of 200 and 50 visible, `hidden` is 150: the picture is drawn 150
// points up into a strip 50 high, and the strip is then placed at 150. Zero or less gives a fully
// transparent picture.
ui::ImagePtr revealFromBottom(const ui::Image& image, double visibleHeight) {
    const ui::Size size = image.size();
    if (visibleHeight <= 0) return ui::drawImage(size, false, image.scale(), {});
    const double hidden = size.height - visibleHeight;
    // The bottom part on its own, then in place in a picture of full size.
    ui::ImagePtr part = ui::drawImage({size.width, visibleHeight}, false, image.scale(),
                                      [&](ui::GraphicsContext& ctx) { image.drawAtPoint(ctx, {0, -hidden}); });
    return ui::drawImage(size, false, image.scale(), [&](ui::GraphicsContext& ctx) {
        if (part) part->drawAtPoint(ctx, {0, hidden});
    });
}

KxStartupCharacterBarView::KxStartupCharacterBarView(const ui::Rect& frame) : KxStartupProgressView(frame) {
    const bool tablet = foundation::DeviceProfile::current().isTablet();
    const bool tall = !tablet && isTallPhoneScreen();
    const double s = tablet ? 1 : 2;
    const double screenWidth = KxPurrvoUtils::realScreenWidth();

    imgBackgroundView_ = std::make_shared<ui::ImageView>(frame);
    imgBackgroundView_->setImage(picture("extractbackground_zibbo.jpg", s));
    imgBackgroundView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    addSubview(imgBackgroundView_);

    ui::ImagePtr base = picture("extractfigure1_zibbo.png", s);
    img_ = picture("extractfigure2_zibbo.png", s);
    const ui::Size baseSize = base ? base->size() : ui::Size{};
    // Centres the base figure by its whole-point width; without a picture the width counts as 0.
    const double x = (screenWidth - std::trunc(baseSize.width)) * 0.5;
    const double y = tablet ? 148 : (tall ? 90 : 46);

    imgHeardBackView_ = std::make_shared<ui::ImageView>(ui::Rect(x, y, baseSize.width, baseSize.height));
    imgHeardBackView_->setImage(base);
    addSubview(imgHeardBackView_);

    const ui::Size figureSize = img_ ? img_->size() : ui::Size{};
    // Shares the origin of the base figure, so the revealed part lies directly over it.
    imgView_ = std::make_shared<ui::ImageView>(ui::Rect(x, y, figureSize.width, figureSize.height));
    addSubview(imgView_);
    // Needs `img_` and `imgView_` to be set. `progressView_` is still null here, which setProgress
    // allows for, so the box gets its own 0 once it exists.
    setProgress(0);

    double boxWidth = tablet ? 440 : 220;
    if (KxLocalizationLib::getUserLanguageSetting().starts_with("fr")) boxWidth += 40;
    const double boxHeight = tablet ? 168 : 84;
    const double boxX = std::trunc((screenWidth - boxWidth) * 0.5);
    // The 44 points match the figure's shift on a tall phone, from 46 to 90, so the gap between
    // figure and box stays the same.
    const double boxY = (tablet ? 700 : 340) + (isTallPhoneScreen() ? 44 : 0);
    progressView_ = std::make_shared<KxStartupProgressBarView>(ui::Rect(boxX, boxY, boxWidth, boxHeight));
    addSubview(progressView_);
    progressView_->setProgress(0);
}

void KxStartupCharacterBarView::setProgress(float p) {
    // A skipped value is not stored, so small steps add up: after 0.50, 0.53 is dropped and 0.56
    // is drawn. While the last value is 0, the next one is accepted whatever its size.
    if (lastProgress_ > 0 && p - lastProgress_ < kMinimumStep) return;
    if (progressView_) progressView_->setProgress(p);
    lastProgress_ = p;
    if (!img_) return;
    const double h = img_->size().height;
    // `e` is the hidden height, cut to whole points, so the visible part rounds up: with a height
    // of 201 and progress 0.5, `e` is 100 and 101 points show.
    const double e = std::trunc(h - p * h);
    if (h - e <= 0) {
        imgView_->setImage(nullptr);
        return;
    }
    imgView_->setImage(revealFromBottom(*img_, h - e));
}
