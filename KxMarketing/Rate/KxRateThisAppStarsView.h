#pragma once

// The rate dialog's row of stars: sad first, happy last, neutral in the
// middle. A touch (began, moved or ended) on a star selects the row up to it
// and tells the delegate the star's 0-based index, so dragging over the row
// moves the selection. A touch script names the stars "star 1" (the sad
// one) to "star N" (the happy one). Main thread.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KxMarketing/Rate/KxRateThisAppStarView.h"
#include "platform/ui/NamedTouchTargets.h"
#include "platform/ui/View.h"

class KxRateThisAppStarsViewDelegate {
public:
    virtual ~KxRateThisAppStarsViewDelegate() = default;
    virtual void starsSelectionChanged(int index) = 0;
};

class KxRateThisAppStarsView : public ui::View, public ui::NamedTouchTargets {
public:
    // initWithStars: `count` stars side by side at their image sizes.
    explicit KxRateThisAppStarsView(int count);

    void setDelegate(std::weak_ptr<KxRateThisAppStarsViewDelegate> d) { delegate_ = std::move(d); }
    const std::vector<std::shared_ptr<KxRateThisAppStarView>>& stars() const { return stars_; }
    // The type of star k of n.
    static int typeOfStar(int k, int n);

    void starPressed(const KxRateThisAppStarView* star);
    void hadleTouches(const ui::TouchSet& touches);

    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override { hadleTouches(touches); }
    void touchesMoved(const ui::TouchSet& touches, const ui::Event& event) override { hadleTouches(touches); }
    void touchesEnded(const ui::TouchSet& touches, const ui::Event& event) override { hadleTouches(touches); }
    void touchesCancelled(const ui::TouchSet&, const ui::Event&) override {}

    // "star K": the middle of star K (1 to N) in window points.
    std::optional<ui::Point> pointForTouchTarget(const std::string& name) const override;

private:
    std::weak_ptr<KxRateThisAppStarsViewDelegate> delegate_;
    std::vector<std::shared_ptr<KxRateThisAppStarView>> stars_;
};
