#pragma once

// A single-figure progress picture: Zibbo's figure turns from translucent to
// solid from the bottom up as the figure grows. No flow of the app creates
// it; the first-run screen uses KxStartupCharacterBarView. Main thread only.

#include <memory>

#include "Classes/startup/KxStartupProgressView.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

class KxStartupCharacterProgressView : public KxStartupProgressView {
public:
    // Takes the picture's size at the frame's origin.
    explicit KxStartupCharacterProgressView(const ui::Rect& frame);

    void setProgress(float progress) override;

    ui::ImageView* imageView() const { return imgView_.get(); }
    const ui::ImagePtr& figure() const { return img_; }
    float lastProgress() const { return lastProgress_; }

private:
    std::shared_ptr<ui::ImageView> imgView_;
    ui::ImagePtr img_;
    float lastProgress_ = 0;
};
