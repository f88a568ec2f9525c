#pragma once

// The first-run screen's picture: a background, Zibbo's figure, and a second
// figure revealed from the bottom up as the preparation advances, above the
// progress box. Steps smaller than 0.05 after the first figure (and any
// decrease) are not drawn. Main thread only.

#include <memory>

#include "Classes/startup/KxStartupProgressBarView.h"
#include "Classes/startup/KxStartupProgressView.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

class KxStartupCharacterBarView : public KxStartupProgressView {
public:
    static constexpr float kMinimumStep = 0.05f;

    explicit KxStartupCharacterBarView(const ui::Rect& frame);

    void setProgress(float progress) override;

    const std::shared_ptr<KxStartupProgressBarView>& progressView() const { return progressView_; }
    void setProgressView(std::shared_ptr<KxStartupProgressBarView> view) { progressView_ = std::move(view); }
    ui::ImageView* backgroundView() const { return imgBackgroundView_.get(); }
    ui::ImageView* baseFigureView() const { return imgHeardBackView_.get(); }
    ui::ImageView* progressFigureView() const { return imgView_.get(); }
    const ui::ImagePtr& progressFigure() const { return img_; }
    float lastProgress() const { return lastProgress_; }

private:
    std::shared_ptr<ui::ImageView> imgBackgroundView_;
    std::shared_ptr<ui::ImageView> imgHeardBackView_;
    std::shared_ptr<ui::ImageView> imgView_;
    ui::ImagePtr img_;
    float lastProgress_ = 0;
    std::shared_ptr<KxStartupProgressBarView> progressView_;
};

// The bottom `visibleHeight` points of `image` in place, the rest transparent.
ui::ImagePtr revealFromBottom(const ui::Image& image, double visibleHeight);
