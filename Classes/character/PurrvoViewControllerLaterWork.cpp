// The least forms of what the character screen reaches in other parts of the
// app: the video gallery's button and the apps grid's button. Ads,
// news, the info screen and the microphone popups keep their
// call sites as the virtual operations of the header, doing nothing yet;
// each of these is replaced whole when its part is built.
#include "Classes/character/PurrvoViewController.h"

void PurrvoViewController::showBtnMediaPreview(bool show) {
    // The gallery has no videos to show until its part exists: the button
    // stays hidden.
    if (btnMedia_) btnMedia_->setHidden(true);
}

void PurrvoViewController::setGridButton() {
    // The apps grid has no button image yet: the button exists, hidden, and
    // the info button takes its place.
    if (!btnGrid_) {
        btnGrid_ = std::make_shared<ui::Button>();
        btnGrid_->setHidden(true);
        view()->addSubview(btnGrid_);
    }
    const bool tablet = isTablet();
    const double W = view()->bounds().width();
    btnGrid_->setFrame(tablet ? ui::Rect{W - 120, 95, 120, 120} : ui::Rect{W - 60, 50, 60, 60});
}
