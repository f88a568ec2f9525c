#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

// A skinned progress bar: a fill image, cut to the progress and shaped by a
// mask, lies under a frame image, with a strip of text above. Styles 0-4
// pick the skin: 0 the plain bar ("pb-layer1/2", "pb-mask", "Ipad" names on
// tablets), 1 and 2 the list bar, 3 the detail bar and 4 the thornwick bar;
// any other style has no images. Main thread only.
class KxProgressBar : public ui::View {
public:
    // initWithFrame:withStyle: the plain bar (style 0) takes its frame
    // image's size (each side raised to an even number) at (0, 0); the other
    // styles take the mask's size plus the text strip at the given origin.
    KxProgressBar(const ui::Rect& frame, uint32_t style);
    // initWithFrame: style 0.
    explicit KxProgressBar(const ui::Rect& frame = {}) : KxProgressBar(frame, 0) {}

    void setText(const std::string& text);
    float progress() const { return currentProgress_; }
    // Shows progress p in [0, 1]; anything else (NaN too) is ignored. A
    // progress of 0 shows no fill; a progress too small to fill a whole
    // point leaves the fill as it was.
    void setProgress(float p);
    // The image shaped by the mask: dark mask samples let it through, light
    // ones hide it. None when either is missing.
    static ui::ImagePtr maskImage(const ui::ImagePtr& image, const ui::ImagePtr& mask);

    ui::ImageView* layerBackground() const { return layerBackground_.get(); }
    ui::ImageView* layerProgress() const { return layerProgress_.get(); }
    ui::ImagePtr barImage() const { return barImage_; }
    ui::ImagePtr imgMask() const { return imgMask_; }
    bool isIpad() const { return isIpad_; }
    int32_t progressStyle() const { return progressStyle_; }
    ui::Label* label() const { return label_.get(); }
    int32_t labelHeight() const { return labelHeight_; }

private:
    std::shared_ptr<ui::ImageView> layerBackground_;
    std::shared_ptr<ui::ImageView> layerProgress_;
    ui::ImagePtr barImage_;
    ui::ImagePtr imgMask_;
    bool isIpad_ = false;
    int32_t progressStyle_ = 0;
    std::shared_ptr<ui::Label> label_;
    int32_t labelHeight_ = 0;
    float currentProgress_ = 0;
};
