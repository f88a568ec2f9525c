#pragma once

// The promotional surfaces the character screen opens but other parts of the
// app own: the video gallery (KxMediaGalleryHelper, KxMediaGalleryViewController),
// the rate dialog (KxRateApp), the newsletter question (NewsletterController),
// the update banner (KxUpdateAppBanner) and the app's own in-app links
// (KxAppUrlUtils). The screen reaches them only through this interface, which
// the app context fills; without an implementation the screen uses these
// least forms: the gallery is never ready, the user counts as subscribed and
// as having rated, no banner, and every in-app link is refused.
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class View;
class ViewController;
}  // namespace ui
class PurrvoViewController;

class PurrvoPromoSurfaces {
public:
    virtual ~PurrvoPromoSurfaces() = default;

    // --- video gallery ---
    // KxMediaGalleryHelper::isGalleryReady.
    virtual bool isGalleryReady() const { return false; }
    // KxMediaGalleryViewController::initWithDelegate:[andMusicVideoId:] with the
    // screen as delegate (it calls the screen's dissmissMediaGallery when the
    // user closes it). None: no gallery.
    virtual std::shared_ptr<ui::ViewController> createMediaGallery(const std::shared_ptr<PurrvoViewController>& screen,
                                                                    const std::optional<std::string>& musicVideoId) {
        return nullptr;
    }

    // --- rate dialog ---
    // KxRateApp::isShown.
    virtual bool isRateDialogShown() const { return false; }
    // KxRateApp::hasUserRatedApplication.
    virtual bool hasUserRatedApplication() const { return true; }
    // KxRateApp::showUserApplicationRateDialog: with the screen as delegate
    // (its userFinishedRatingApp when the dialog closes).
    virtual void showUserApplicationRateDialog(const std::shared_ptr<PurrvoViewController>& screen) {}

    // --- newsletter ---
    // NewsletterController::checkIfUserHasSubscribedToNewsletter: with the
    // screen as delegate (its didCloseNewsletterSubscription when the flow ends).
    virtual bool checkIfUserHasSubscribedToNewsletter(const std::shared_ptr<PurrvoViewController>& screen) {
        return true;
    }
    // NewsletterController::didShowNewsletterAlert.
    virtual bool didShowNewsletterAlert() const { return false; }

    // --- update banner ---
    virtual void showUpdateBannerOnView(ui::View& view, bool shouldSwapViewSizes, double topOffset, double delay) {}
    virtual void removeUpdateBanner() {}

    // --- in-app links ---
    // KxAppUrlUtils::isValidAppUrl.
    virtual bool isValidAppUrl(const std::string& url) const { return false; }
    // KxAppUrlUtils::openAppUrl:withParent:onWillOpen:.
    virtual bool openAppUrl(const std::string& url, const std::shared_ptr<ui::ViewController>& parent,
                            const std::function<void()>& onWillOpen) {
        return false;
    }
};
