#pragma once

// The character screen's promo surfaces with the real video gallery
// (KxMediaGalleryHelper, KxMediaGalleryViewController), rate dialog
// (KxRateApp), newsletter question (NewsletterController) and the app's own
// links (KxAppUrlUtils); the update banner keeps its least form. The app
// context installs it. Main thread only.

#include "Classes/character/PurrvoPromoSurfaces.h"

class PurrvoGalleryPromoSurfaces : public PurrvoPromoSurfaces {
public:
    bool isGalleryReady() const override;
    std::shared_ptr<ui::ViewController> createMediaGallery(const std::shared_ptr<PurrvoViewController>& screen,
                                                            const std::optional<std::string>& musicVideoId) override;
    bool isRateDialogShown() const override;
    bool hasUserRatedApplication() const override;
    void showUserApplicationRateDialog(const std::shared_ptr<PurrvoViewController>& screen) override;
    bool checkIfUserHasSubscribedToNewsletter(const std::shared_ptr<PurrvoViewController>& screen) override;
    bool didShowNewsletterAlert() const override;
    void showUpdateBannerOnView(ui::View& view, bool shouldSwapViewSizes, double topOffset, double delay) override;
    void removeUpdateBanner() override;
    bool isValidAppUrl(const std::string& url) const override;
    bool openAppUrl(const std::string& url, const std::shared_ptr<ui::ViewController>& parent,
                    const std::function<void()>& onWillOpen) override;
};
