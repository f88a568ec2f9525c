#pragma once

// The first-run progress box: a stretchable box picture holding a progress
// bar (style 2) above the two lines "Extracting animations..." and
// "(only on first launch)". Main thread only.

#include <memory>

#include "KxMarketing/UI/KxProgressBar.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

class KxStartupProgressBarView : public ui::View {
public:
    static constexpr const char* kFirstLine = "Extracting animations...";
    static constexpr const char* kSecondLine = "(only on first launch)";

    explicit KxStartupProgressBarView(const ui::Rect& frame);

    // The bar shows the figure.
    void setProgress(float progress);

    const std::shared_ptr<KxProgressBar>& progressBar() const { return progressBar_; }
    void setProgressBar(std::shared_ptr<KxProgressBar> bar) { progressBar_ = std::move(bar); }
    ui::ImageView* backgroundView() const { return background_.get(); }
    ui::Label* firstLine() const { return firstLine_.get(); }
    ui::Label* secondLine() const { return secondLine_.get(); }

private:
    std::shared_ptr<ui::ImageView> background_;
    std::shared_ptr<ui::Label> firstLine_;
    std::shared_ptr<ui::Label> secondLine_;
    std::shared_ptr<KxProgressBar> progressBar_;
};
