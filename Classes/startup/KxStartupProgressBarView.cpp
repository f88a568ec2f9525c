/*
 * Lays out the progress box once, from the size of its frame, and passes later progress values on
 * to its bar. The vertical middle divides the box: the bar ends there and the two text lines
 * follow below it.
 */
#include "Classes/startup/KxStartupProgressBarView.h"

#include <cmath>

#include "platform/foundation/DeviceProfile.h"
#include "platform/ui/Font.h"

namespace {

// `size` must be the point size of `font`: the scale factor is worked out from it so that text too
// wide for the box shrinks to 8 points at the least, a factor of about 0.57 for 14 points.
std::shared_ptr<ui::Label> line(const ui::Rect& frame, const char* text, const ui::Font& font, double size) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setTextColor(ui::Color::white());
    label->setBackgroundColor(ui::Color::clear());
    label->setFont(font);
    label->setText(text);
    label->setNumberOfLines(1);
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumScaleFactor(8.0 / size);
    return label;
}

}  // namespace

KxStartupProgressBarView::KxStartupProgressBarView(const ui::Rect& frame) : ui::View(frame) {
    const bool tablet = foundation::DeviceProfile::current().isTablet();
    const double w = frame.width(), h = frame.height();
    const double fontSize = tablet ? 18 : 14;
    // Cut to whole points: 16 for the 14-point font and 21 for the 18-point one. In a box 84 high
    // the lines then start at 42 and 58.
    const double lineHeight = std::trunc(fontSize * 1.2);

    const double cap = tablet ? 40 : 20;
    ui::ImagePtr box = ui::Image::named(tablet ? "buybtn_background_ipad.png" : "buybtn_background.png");
    background_ = std::make_shared<ui::ImageView>(ui::Rect(0, 0, w, h));
    if (box) background_->setImage(box->stretchableImage(cap, cap));
    addSubview(background_);

    firstLine_ = line({0, h * 0.5, w, lineHeight}, kFirstLine, ui::Font::boldSystemFont(fontSize), fontSize);
    addSubview(firstLine_);
    secondLine_ = line({0, h * 0.5 + lineHeight, w, lineHeight}, kSecondLine, ui::Font::systemFont(fontSize), fontSize);
    addSubview(secondLine_);

    // Created with an empty frame and then asked for its size, so the bar's own dimensions are
    // used for centring it and for resting its lower edge on the middle of the box.
    progressBar_ = std::make_shared<KxProgressBar>(ui::Rect(0, 0, 0, 0), 2);
    const ui::Size barSize = progressBar_->frame().size;
    progressBar_->setFrame({(w - barSize.width) * 0.5, h * 0.5 - barSize.height, barSize.width, barSize.height});
    addSubview(progressBar_);
}

void KxStartupProgressBarView::setProgress(float progress) {
    // The bar can be replaced through setProgressBar, even by null, and progress is then dropped.
    if (progressBar_) progressBar_->setProgress(progress);
}
