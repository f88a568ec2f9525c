/*
 * Builds the row of stars and turns touches on it into a selection. The row handles the touches
 * itself: hadleTouches finds the star under each point, and starPressed fills the row up to that
 * star and passes its index to the delegate.
 */
#include "KxMarketing/Rate/KxRateThisAppStarsView.h"

#include <algorithm>
#include <cstdint>

#include "platform/foundation/Text.h"
#include "platform/ui/Touch.h"

int KxRateThisAppStarsView::typeOfStar(int k, int n) {
    // The order decides for short rows: a single star is sad, and of two the second is happy. Five
    // give sad, plain, neutral, plain, happy.
    if (k == 0) return KxRateThisAppStarView::Sad;
    if (k == n - 1) return KxRateThisAppStarView::Happy;
    if (k == n / 2) return KxRateThisAppStarView::Neutral;
    return KxRateThisAppStarView::Plain;
}

KxRateThisAppStarsView::KxRateThisAppStarsView(int count) {
    double x = 0, height = 0;
    for (int k = 0; k < count; ++k) {
        auto star = KxRateThisAppStarView::starWithType(typeOfStar(k, count), false);
        // Leaves the touches to the row, so a drag can pass from one star to the next.
        star->setUserInteractionEnabled(false);
        ui::Rect f = star->frame();
        star->setFrame(ui::Rect(x, 0, f.width(), f.height()));
        x += f.width();
        height = std::max(height, f.height());
        addSubview(star);
        stars_.push_back(std::move(star));
    }
    setFrame(ui::Rect(0, 0, x, height));
}

void KxRateThisAppStarsView::starPressed(const KxRateThisAppStarView* star) {
    // A star that is not in this row leaves -1, which clears the selection and is reported as
    // such.
    int index = -1;
    for (size_t i = 0; i < stars_.size(); ++i)
        if (stars_[i].get() == star) index = static_cast<int>(i);
    for (size_t i = 0; i < stars_.size(); ++i) stars_[i]->setStarSelected(static_cast<int>(i) <= index);
    if (auto d = delegate_.lock()) d->starsSelectionChanged(index);
}

void KxRateThisAppStarsView::hadleTouches(const ui::TouchSet& touches) {
    for (const auto& touch : touches) {
        if (!touch) continue;
        ui::Point p = touch->locationInView(this);
        for (const auto& star : stars_)
            if (star->frame().contains(p)) starPressed(star.get());
    }
}

std::optional<ui::Point> KxRateThisAppStarsView::pointForTouchTarget(const std::string& name) const {
    const std::string prefix = "star ";
    if (name.rfind(prefix, 0) != 0) return std::nullopt;
    const std::string number = name.substr(prefix.size());
    // Digits alone are accepted, so "star " and "star 2a" name nothing.
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    const std::int64_t k = foundation::leadingInteger<std::int64_t>(number);
    if (k < 1 || k > static_cast<std::int64_t>(stars_.size())) return std::nullopt;
    const auto& star = stars_[static_cast<size_t>(k - 1)];
    return star->convertPointToView(star->bounds().center(), nullptr);
}
