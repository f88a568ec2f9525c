/*
 * Draws a progress bar from three images chosen by style and device: frame, fill and mask. The
 * constructor loads them, sizes the text strip and the view, and stacks the fill layer under the
 * frame layer. setProgress then cuts a piece from the fill, shapes it with the mask and moves the
 * fill layer to match. Both rely on the mask's size as the bar's full width and on labelHeight_ as
 * the distance from the top. No fill is shown until setProgress is first called.
 */
#include "KxMarketing/UI/KxProgressBar.h"

#include <cmath>

#include "KxMarketing/UI/KxUtilsImages.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/ui/Image.h"

namespace {

// The image names of one style, as phone and tablet pairs.
struct Skin {
    const char* frame;
    const char* frameTablet;
    const char* fill;
    const char* fillTablet;
    const char* mask;
    const char* maskTablet;
};

// The skins are static, so the returned pointer stays valid after the call. A style outside 0 to 4
// answers null, which leaves the constructor without images.
const Skin* skinForStyle(int32_t style) {
    static const Skin kPlain{"pb-layer1.png",  "pb-layer1Ipad.png", "pb-layer2.png",
                             "pb-layer2Ipad.png", "pb-mask.png",    "pb-maskIpad.png"};
    static const Skin kList{"addons-pb-layer1-list.png", "addons-pb-layer1-list.png", "addons-pb-layer2-list.png",
                            "addons-pb-layer2-list.png", "addons-pb-mask.png",        "addons-pb-mask.png"};
    static const Skin kDetail{"addons-pb-layer1-detail.png", "addons-pb-layer1-detail_iPad.png",
                              "addons-pb-layer2-detail.png", "addons-pb-layer2-detail_iPad.png",
                              "addons-pb-mask.png",          "addons-pb-mask_iPad.png"};
    static const Skin kThornwick{"pb-layer1-thornwick.png", "pb-layer1-thornwick_iPad.png",
                                 "pb-layer2-thornwick.png", "pb-layer2-thornwick_iPad.png",
                                 "addons-pb-mask.png",      "addons-pb-mask_iPad.png"};
    switch (style) {
        case 0: return &kPlain;
        case 1:
        case 2: return &kList;
        case 3: return &kDetail;
        case 4: return &kThornwick;
        default: return nullptr;
    }
}

// A whole number of points, raised to the next even one when odd.
double evenWhole(double v) {
    // 101.7 is cut to 101 and raised to 102, while 100.9 is cut to 100 and stays.
    auto n = static_cast<long>(std::trunc(v));
    return static_cast<double>(n % 2 ? n + 1 : n);
}

}  // namespace

KxProgressBar::KxProgressBar(const ui::Rect& frame, uint32_t style) : ui::View(frame) {
    isIpad_ = foundation::DeviceProfile::current().isTablet();
    layerProgress_ = std::make_shared<ui::ImageView>();
    progressStyle_ = static_cast<int32_t>(style);
    label_ = std::make_shared<ui::Label>();

    const ui::Color slate = ui::Color::rgb255(47, 60, 70);
    switch (progressStyle_) {
        case 1:
            label_->setTextColor(slate);
            label_->setShadowColor(ui::Color::white());
            break;
        case 2:
            label_->setTextColor(ui::Color::white());
            label_->setShadowColor(ui::Color::gray());
            break;
        case 3:
        case 4:
            label_->setTextColor(ui::Color::white());
            label_->setShadowColor(slate);
            break;
        // Style 0 and unknown styles keep the label's own colours.
        default: break;
    }

    ui::ImagePtr frameImage;
    if (const Skin* skin = skinForStyle(progressStyle_)) {
        frameImage = ui::Image::named(isIpad_ ? skin->frameTablet : skin->frame);
        barImage_ = ui::Image::named(isIpad_ ? skin->fillTablet : skin->fill);
        imgMask_ = ui::Image::named(isIpad_ ? skin->maskTablet : skin->mask);
    }
    layerBackground_ = std::make_shared<ui::ImageView>(frameImage);
    labelHeight_ = 0;

    double fontSize = 12;
    labelHeight_ = 13;
    // Strip height and font size change together: 13 for 12 pt, 19 for 17 pt and 26 for 24 pt.
    // Styles 0, 1 and 4 keep the small text on tablets too.
    if (isIpad_ && progressStyle_ == 2) {
        labelHeight_ = 19;
        fontSize = 17;
    } else if (isIpad_ && progressStyle_ == 3) {
        labelHeight_ = 26;
        fontSize = 24;
    }
    ui::Size maskSize = ui::sizeOf(imgMask_);
    label_->setFrame(ui::Rect(0, 0, maskSize.width, labelHeight_));
    label_->setFont(ui::Font::systemFont(fontSize));
    label_->setTextAlignment(ui::TextAlignment::Center);
    label_->setBackgroundColor(ui::Color::clear());
    addSubview(label_);

    if (progressStyle_ == 0) {
        // The text lies over the bar's top; the bar is not moved down.
        labelHeight_ = 0;
        ui::Size fs = ui::sizeOf(frameImage);
        setFrame(ui::Rect(0, 0, evenWhole(fs.width), evenWhole(fs.height)));
    } else {
        // Only the origin of the given frame is used. A 200 x 20 mask with a 13-point strip makes
        // the view 200 x 33.
        setFrame(ui::Rect(frame.x(), frame.y(), maskSize.width, maskSize.height + labelHeight_));
    }

    // Added before the frame layer, so the frame image is drawn over the fill.
    addSubview(layerProgress_);
    ui::Size fs = ui::sizeOf(frameImage);
    layerBackground_->setFrame(ui::Rect(0, labelHeight_, fs.width, fs.height));
    addSubview(layerBackground_);
}

void KxProgressBar::setText(const std::string& text) { label_->setText(text); }

ui::ImagePtr KxProgressBar::maskImage(const ui::ImagePtr& image, const ui::ImagePtr& mask) {
    // A missing image or mask answers null here, before the mask is dereferenced.
    if (!image || !mask) return nullptr;
    return image->masked(*mask);
}

void KxProgressBar::setProgress(float p) {
    // Written as a negated range test because comparisons with NaN are false; p < 0 || p > 1 would
    // let NaN through.
    if (!(p >= 0.0f && p <= 1.0f)) return;  // outside [0, 1], or not a number
    currentProgress_ = p;

    bool doubleResolution = KxUtilsImages::isRetinaImage(barImage_);
    // Pixels per point: the crop below works in pixels, while the mask's size is in points.
    double k = doubleResolution ? 2 : 1;
    ui::Size mask = ui::sizeOf(imgMask_);
    // Single precision, as the skins' geometry was made for: 0.01 of 100
    // points is one whole point.
    double f = std::trunc(p * static_cast<float>(mask.width));
    // progress() already reports the new value although the picture stays: 0.004 of a 100-point
    // mask is 0.4, cut to 0. A p of exactly 0 goes on, so that the old fill is removed.
    if (p > 0 && f == 0) return;

    // The mask's width of the fill, starting f points left of the mask's
    // width (clipped to the fill image), shaped by the mask. A crop that
    // leaves nothing (progress 0 on a fill as wide as its mask, or missing
    // images) shows no fill.
    ui::ImagePtr shaped;
    if (f > 0 && barImage_ && imgMask_) {
        // With a 100-point mask and progress 0.25, f is 25 and the cut starts at point 75, or
        // pixel 150 at double resolution. A fill as wide as the mask then leaves its last 25
        // points, so the bar's right end moves along with the progress.
        ui::ImagePtr cut = barImage_->cropped(ui::Rect((mask.width - f) * k, 0, mask.width * k, mask.height * k));
        if (cut) cut = cut->cropped(ui::Rect(0, 0, mask.width * k, mask.height * k));
        shaped = maskImage(cut, imgMask_);
        // Makes the size read below come out in points again: 50 pixels count as 25 points.
        if (shaped && doubleResolution) shaped = shaped->withScale(2);
    }

    ui::Size s = ui::sizeOf(shaped);
    double x = 0, y = labelHeight_;
    if (progressStyle_ == 0) {
        // The plain skin's fill sits inside its frame image, so it needs an offset; the other
        // styles start at the left edge, right under the text strip.
        x = isIpad_ ? 26 : 13;
        y = labelHeight_ + (isIpad_ ? 25 : doubleResolution ? 12.5 : 12);
    }
    // The layer takes the size of the cut piece, so the image is not stretched to the full bar.
    layerProgress_->setFrame(ui::Rect(x, y, s.width, s.height));
    layerProgress_->setImage(shaped);
}
