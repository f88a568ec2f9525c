/*
 * Picks a picture for a star from its type and selection, loads it through KxRateThisAppView and
 * sizes the button to it, with both setters ending in the same refresh when something changed.
 */
#include "KxMarketing/Rate/KxRateThisAppStarView.h"

#include "KxMarketing/Rate/KxRateThisAppView.h"

std::shared_ptr<KxRateThisAppStarView> KxRateThisAppStarView::starWithType(int type, bool selected) {
    auto star = std::make_shared<KxRateThisAppStarView>();
    star->starType_ = type;
    star->starSelected_ = selected;
    // Needed even for an unselected plain star: those are the field defaults, so the setters would
    // return early and leave it without a picture or size.
    star->updateImage();
    return star;
}

void KxRateThisAppStarView::setStarType(int type) {
    if (type == starType_) return;
    starType_ = type;
    updateImage();
}

void KxRateThisAppStarView::setStarSelected(bool selected) {
    if (selected == starSelected_) return;
    starSelected_ = selected;
    updateImage();
}

std::string KxRateThisAppStarView::imageName(int type, bool selected) {
    const std::string prefix = selected ? "fullStar" : "emptyStar";
    switch (type) {
    case Happy: return prefix + "_happy.png";
    case Sad: return prefix + "_sad.png";
    case Neutral: return prefix + "_neutral.png";
    default: return prefix + ".png";
    }
}

void KxRateThisAppStarView::updateImage() {
    ui::ImagePtr image = KxRateThisAppView::universalImageNamed(imageName(starType_, starSelected_));
    setImage(image);
    // A picture that fails to load shrinks the star to zero size.
    ui::Size size = image ? image->size() : ui::Size{0, 0};
    ui::Rect f = frame();
    setFrame(ui::Rect(f.minX(), f.minY(), size.width, size.height));
}
