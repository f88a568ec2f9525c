// The character screen as host of the promotional surfaces: the grid's news
// item, the newsletter question, the rate dialog and the in-app news alert,
// the apps grid behind the grid button, the video gallery behind the video
// button with its badge, the update banner and the app's own in-app links.
// Each surface pauses the screen when it opens and resumes it when it closes.
#include <charconv>
#include <cmath>
#include <typeinfo>

#include "Classes/ads/KxPremiumAdManager.h"
#include "Classes/character/PurrvoViewController.h"
#include "Classes/promo/KxAppUrlUtils.h"
#include "KxMarketing/Analytics/KxAnalitics.h"
#include "KxMarketing/Events/KxEventReporting.h"
#include "KxMarketing/GridWeb/KxAppsGridUtils.h"
#include "KxMarketing/GridWeb/KxHTMLAppsGridViewController.h"
#include "KxMarketing/Net/KxReachabilityObserver.h"
#include "KxMarketing/Rate/KxRateThisApp.h"
#include "KxMarketing/UI/KxLabel.h"
#include "platform/foundation/BindWeak.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"

// The context is asked on every call, so surfaces registered there take precedence. Otherwise all
// character screens share one static instance that lives until the program ends. Callers get a
// reference and own nothing.
PurrvoPromoSurfaces& PurrvoViewController::promoSurfaces() const {
    if (auto s = foundation::Context::current().find<PurrvoPromoSurfaces>()) return *s;
    static PurrvoPromoSurfaces leastForms;
    return leastForms;
}

void PurrvoViewController::observeNewsNotifications() {
    // The observer holds the screen weakly, so the subscription does not keep it alive.
    // shared_from_this() needs the screen to be owned by a shared_ptr already, which rules out
    // calling this from the constructor.
    std::weak_ptr<PurrvoViewController> weak = std::dynamic_pointer_cast<PurrvoViewController>(shared_from_this());
    gridLoadedObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
        "kxn_gridHasBeenLoaded", nullptr,
        foundation::bindWeak(weak, [](auto& self, const foundation::Notification&) { self.gridHasBeenLoaded(); }));
}

// --- news ------------------------------------------------------------------------------

void PurrvoViewController::VandrelNewsNewSplashScreenReady() {
    // An empty reason means nothing blocks the news so far. The first obstacle found wins, and the
    // method ends in one of three ways: news shown, nothing pending and nothing logged, or a "no
    // impression" event with the reason.
    std::string reason;
    if (isSessionRecording())
        reason = "recording-video";
    else if (!wasShownByNavigationController_)
        reason = "not-wasShownByNavigationController";
    else if (isRichMediaAdDisplayed_)
        reason = "richmedia-ad-shown";
    if (reason.empty()) {
        // The search starts at the navigation controller's top screen, or here without one, and
        // follows the presented screens to the frontmost. Anything but this screen at the end
        // means the news would appear behind or over something else.
        const ui::ViewController* top = navigationController() ? navigationController()->topViewController() : this;
        while (top && top->presentedViewController()) top = top->presentedViewController();
        if (top && top != this) {
            // Dereferencing the pointer makes typeid report the screen's actual class instead of
            // the ui::ViewController base, so the event names what was in the way.
            const auto& t = typeid(*top);
            std::string desc = foundation::Context::demangle(t.name());
            if (desc.empty()) desc = "unknown";
            auto item = KxNews::getNewsSplashItem();
            // This obstacle is logged against the news item itself, with an empty item if there is
            // none. The return keeps the cache-news event at the end from being logged as well.
            KxEventReporting::logEventNoImpForNewsItem(item ? std::optional(item->reportItem()) : std::nullopt,
                                                       {{"reason", "not-main-screen"}, {"desc", desc}});
            return;
        }
        auto& news = VandrelNews::sharedNews();
        // The order decides what is logged: an open alert is reported even with no news waiting,
        // while the microphone and rate reasons are reported only when there was news to show.
        if (!ui::AlertView::openAlerts().empty())
            reason = "alert-view-shown";
        else if (!news.hasPendingNewsToShow())
            return;
        else if (isMicPopupInProgress())
            reason = "mic-popup-shown";
        else if (promoSurfaces().isRateDialogShown())
            reason = "rate-app-shown";
        else {
            // A grid opening still scheduled is dropped first, so that it cannot come up on top of
            // the news. VandrelNewsDidClose() later undoes the pause.
            cancelPendingGridAnimation();
            if (!animationsPaused()) pauseAnimations(false);
            VandrelNewsWillShow();
            news.showPendingNews(std::dynamic_pointer_cast<ui::ViewController>(shared_from_this()));
            return;
        }
    }
    KxEventReporting::logEventNoImpForCacheNews(reason);
}

void PurrvoViewController::VandrelNewsDidClose() {
    initViews();
    if (animationsPaused()) resumeAnimations();
}

void PurrvoViewController::appNewsDidPreventLinkOpenWithUrl(const std::string& url, KxHTMLNewsViewController& screen) {
    KxAppsGridUtils::showChildModeLinkOpenWithUrl(url, screen);
}

std::optional<bool> PurrvoViewController::openNewsLinkInApp(const std::string& url) {
    // The link is only scheduled here, so the true returned below says that the app has taken it
    // over, not that it has opened.
    openAppUrlWithDelay(url);
    return true;
}

// Tries the newsletter question, then the rate dialog, then the news alert, and stops at the first
// that applies, so one call brings up at most one. True means that one took the turn: the
// animations are paused and the popup time is reset, which canShowPopUpAlert() can use to space
// out the next.
bool PurrvoViewController::showNewsletterOrNewsAlert(bool newsletter, bool rate) {
    if (isChildModeActive() || !KxRateThisApp::canShowPopUpAlert() || isSessionRecording()) return false;
    auto self = std::dynamic_pointer_cast<PurrvoViewController>(shared_from_this());
    auto& surfaces = promoSurfaces();
    if (newsletter && !surfaces.checkIfUserHasSubscribedToNewsletter(self)) {
        pauseAnimations();
        KxRateThisApp::resetPopUpAlertTime();
        return true;
    }
    // The rate dialog also requires that the app started with a cached grid; otherwise the turn
    // passes on to the news alert.
    if (rate && !surfaces.hasUserRatedApplication() && KxAppsGrid::sharedAppsGrid().didStartWithCachedGrid()) {
        pauseAnimations();
        KxRateThisApp::resetPopUpAlertTime();
        surfaces.showUserApplicationRateDialog(self);
        return true;
    }
    // Once the newsletter alert has been shown, a call that asked for the newsletter does not go
    // on to the news alert. A call with newsletter false skips this test.
    if (newsletter && surfaces.didShowNewsletterAlert()) return false;
    if (VandrelNews::sharedNews().checkIfInAppNewsAlertToShow()) {
        pauseAnimations();
        KxRateThisApp::resetPopUpAlertTime();
        return true;
    }
    return false;
}

// --- in-app links ------------------------------------------------------------------------

bool PurrvoViewController::isValidAppUrl(const std::string& url) const {
    // Only the app's own links to its info screen become an in-app action,
    // whatever else the link handler would accept.
    return KxAppUrlUtils::isValidAppUrl(url) && promoSurfaces().isValidAppUrl(url);
}

bool PurrvoViewController::canPresentNewModalView() const {
    // Surfaces pause the animations while open, so paused animations count as "something else is
    // in front" even when no screen is presented.
    return !animationsPaused() && !presentedViewController();
}

void PurrvoViewController::openAppUrlWithDelay(const std::string& url) {
    std::weak_ptr<PurrvoViewController> weak = std::dynamic_pointer_cast<PurrvoViewController>(shared_from_this());
    // The delay is picked from the state at the time of the call: the retry delay applies if
    // another surface is in front now. The URL is captured by value because the caller's string
    // may be gone when the timer fires.
    performAfter("openAppUrl", canPresentNewModalView() ? kOpenAppUrlDelay : kOpenAppUrlRetryDelay,
                 foundation::bindWeak(weak, [url](auto& self) { self.openAppUrl(url); }));
}

bool PurrvoViewController::openAppUrl(const std::string& url) {
    // Both conditions are tested here and not only when the link was scheduled, since another
    // surface may have opened during the delay.
    if (!canPresentNewModalView() || !isValidAppUrl(url)) return false;
    std::weak_ptr<PurrvoViewController> weak = std::dynamic_pointer_cast<PurrvoViewController>(shared_from_this());
    return promoSurfaces().openAppUrl(url, std::dynamic_pointer_cast<ui::ViewController>(shared_from_this()),
                                      foundation::bindWeak(weak, [](auto& self) {
                                          self.pauseAnimations();
                                          self.showAds(false);
                                      }));
}

// --- apps grid ---------------------------------------------------------------------------

void PurrvoViewController::showGrid() {
    KxAnalitics::event("GridShow");
    showAppsGrid();
}

void PurrvoViewController::showAppsGrid() {
    std::weak_ptr<PurrvoViewController> weak = std::dynamic_pointer_cast<PurrvoViewController>(shared_from_this());
    // The second argument is true outside child mode. Hiding the ads and stopping a recording are
    // left to the callback, so this method does neither itself.
    const bool shown =
        KxAppsGridUtils::showKxGridOnViewController(std::dynamic_pointer_cast<ui::ViewController>(shared_from_this()),
                                                    !isChildModeActive(), foundation::bindWeak(weak, [](auto& self) {
                                                        self.showAds(false);
                                                        KxPremiumAdManager::closeSharedRichMediaFloaterAdIfShown();
                                                        self.stopRecAndPauseAnimations();
                                                    }));
    // A grid that was not shown gets the same initViews() that appGridDidClose() runs after one
    // that was.
    if (!shown) initViews();
}

// Cancels by name, so the string must match the one used to schedule the delayed call.
void PurrvoViewController::cancelPendingGridAnimation() { cancelPrevious("showAppsGrid"); }

void PurrvoViewController::appGridDidClose() {
    initViews();
    if (animationsPaused()) resumeAnimations();
    showAds(true);
    // Delivers the message that appGridDidFailToLoad() held back. The flag is cleared first, so
    // one failure gives one message.
    if (gridFailureMessagePending_) {
        gridFailureMessagePending_ = false;
        KxAppsGridUtils::showAppGridDidFailToLoadTapAlert(*view());
    }
}

void PurrvoViewController::appGridDidFailToLoad(KxHTMLAppsGridViewController& grid) {
    // While the grid is on screen or still on its way in, an alert on this view would be covered
    // by it, so the message waits for appGridDidClose(). In other cases it is shown at once.
    if (!grid.didCloseView() && (presentedViewController() == &grid || grid.isBeingPresented())) {
        gridFailureMessagePending_ = true;
        return;
    }
    KxAppsGridUtils::showAppGridDidFailToLoadTapAlert(*view());
}

void PurrvoViewController::appGridDidPreventLinkOpenWithUrl(const std::string& url, KxHTMLAppsGridViewController& grid) {
    KxAppsGridUtils::showChildModeLinkOpenWithUrl(url, grid);
}

void PurrvoViewController::gridHasBeenLoaded() {
    // The notification can arrive before the view exists. The steps below work on its subviews, so
    // there is nothing to update yet.
    if (!isViewLoaded()) return;
    showBtnMediaPreview(!basicControlsHidden_);
    if (isViewControllerVisible_) showUpdateBanner();
    setGridButton();
}

void PurrvoViewController::gridIconIsAvailable() {
    if (!isViewLoaded()) return;
    setGridButton();
    refreshAdProvidersFromGrid();
}

void PurrvoViewController::setGridButton() {
    // The button is built once and starts hidden; showGridButton() reveals it when its conditions
    // hold. Its handler captures this directly, so the button must not outlive the screen.
    if (!btnGrid_) {
        btnGrid_ = std::make_shared<ui::Button>();
        btnGrid_->setHidden(true);
        btnGrid_->addTarget(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { showGrid(); });
        view()->addSubview(btnGrid_);
    }
    // Done before the child-mode return below, so the neighbouring buttons are laid out even when
    // the grid button stays hidden.
    if (myAnimatedView_) positionRecordAndAboutButton();
    if (isChildModeActive() && KxAppsGridUtils::shouldHideGridButtonIfChildMode()) {
        btnGrid_->setHidden(true);
        return;
    }
    KxAppsGridUtils::setGridButtonStyle(*btnGrid_, KxAppsGridUtils::getGridButtonImage());
    // Needed because showGridButton() does not hide the button for hidden basic controls; it
    // merely refrains from revealing it.
    if (basicControlsHidden_) btnGrid_->setHidden(true);
    showGridButton();
}

void PurrvoViewController::showGridButton(bool show) {
    if (!btnGrid_) return;
    // Child mode allows the button only if the HTML grid can be shown. With show false the button
    // is still positioned but its visibility is left as it is.
    if ((!isChildModeActive() || KxHTMLAppsGridViewController::canShowHTMLGrid()) && myAnimatedView_) {
        const double W = view()->bounds().width();
        const ui::Rect f = btnGrid_->frame();
        // Only the position changes; the size comes from the current frame. On a phone 375 wide x
        // is 315 and y is 50; on a tablet 1024 wide they are 904 and 95.
        btnGrid_->setFrame(isTablet() ? ui::Rect{W - 120, 95, f.width(), f.height()}
                                      : ui::Rect{W - 60, 50, f.width(), f.height()});
        // Without a background image the button would be an invisible tap area, so it stays hidden
        // until it has one.
        if (btnGrid_->backgroundImage() && show && !introAnimationInProgress() && !basicControlsHidden_)
            btnGrid_->setHidden(false);
        positionRecordAndAboutButton();
    } else {
        btnGrid_->setHidden(true);
    }
}

// --- update banner -----------------------------------------------------------------------

void PurrvoViewController::showUpdateBanner() {
    if (!isViewLoaded()) return;
    if (isUpdateBannerDisabledForCharacter() || isMicPopupInProgress() || isAgePopupShowing()) return;
    // Keeps the update banner clear of a banner ad: 100 on a tablet, 50 on a phone, 0 when there
    // is no ad.
    const double offset = hasBannerAd() ? (isTablet() ? 100 : 50) : 0;
    promoSurfaces().showUpdateBannerOnView(*view(), false, offset, kUpdateBannerDelay);
}

void PurrvoViewController::closeUpdateBanner() { promoSurfaces().removeUpdateBanner(); }

// --- video gallery -------------------------------------------------------------------------

void PurrvoViewController::showMedia() {
    if (KxReachabilityObserver::sharedObserver().hasInternetReachability()) {
        KxPremiumAdManager::closeSharedRichMediaFloaterAdIfShown();
        showMedia(true);
        return;
    }
    // The alert has no delegate, so closing it triggers nothing further here.
    auto alert = std::make_shared<ui::AlertView>("", foundation::localizedString("No internet connection"),
                                                 std::weak_ptr<ui::AlertViewDelegate>(),
                                                 foundation::localizedString("OK"));
    alert->show();
}

void PurrvoViewController::showMedia(bool show, const std::optional<std::string>& musicVideoId) {
    // The badge goes as soon as the gallery is asked for, even if none can be created below.
    if (vgBadge_) {
        vgBadge_->removeFromSuperview();
        vgBadge_.reset();
    }
    auto self = std::dynamic_pointer_cast<PurrvoViewController>(shared_from_this());
    auto gallery = promoSurfaces().createMediaGallery(self, musicVideoId);
    // Leaving before the pause matters: with no gallery there would be no closing step to resume
    // the animations.
    if (!gallery) return;
    willShowMediaPreview(show);
    stopRecAndPauseAnimations();
    mediaView_ = gallery;
    presentViewController(gallery, true);
    didShowMediaPreview(show);
    showAds(false);
}

void PurrvoViewController::dissmissMediaGallery() {
    auto& defaults = foundation::UserDefaults::standard();
    // Closing the gallery marks the badge as seen: its text is deleted and its timestamp copied to
    // the "shown" key. With no timestamp the "shown" key is removed too, and the missing text
    // alone then keeps a badge from appearing.
    defaults.removeObjectForKey(kBadgeKey);
    auto stamp = defaults.objectForKey(kBadgeTimestampKey);
    if (stamp.is_null())
        defaults.removeObjectForKey(kBadgeTimestampShownKey);
    else
        defaults.setObject(stamp, kBadgeTimestampShownKey);
    defaults.synchronize();
    closeMediaView();
}

void PurrvoViewController::closeMediaViewWithAnimation(bool animated) {
    if (!mediaView_) return;
    std::weak_ptr<PurrvoViewController> weak = std::dynamic_pointer_cast<PurrvoViewController>(shared_from_this());
    // mediaView_ is held until the dismissal has finished, and only then do ads and animations
    // return, so they do not start under a gallery still sliding away.
    dismissViewController(animated, foundation::bindWeak(weak, [](auto& self) {
                              self.mediaView_.reset();
                              self.showAds(true);
                              self.resumeAnimations();
                          }));
}

bool PurrvoViewController::canShowMediaPreview() const {
    return promoSurfaces().isGalleryReady() && mediaPreviewEnabled_ && !isChildModeActive() && !basicControlsHidden_;
}

// Nothing is returned only when the key is missing; a value that cannot be read counts as 0.
// showBtnMediaPreview() relies on the difference, because a missing "shown" time means the badge
// was never seen.
std::optional<std::int64_t> PurrvoViewController::badgeTimestamp(const std::string& key) {
    auto value = foundation::UserDefaults::standard().objectForKey(key);
    if (value.is_null()) return std::nullopt;
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        double d = value.get<double>();
        // Converting a double outside the 64-bit range, or NaN, is undefined behaviour in C++. The
        // bound 9.2e18 lies just below the largest value, about 9.22e18. Fractions are cut off, so
        // 12.9 gives 12.
        if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18) return 0;
        return static_cast<std::int64_t>(d);
    }
    if (value.is_string()) {
        const std::string text = value.get<std::string>();
        // from_chars accepts neither leading blanks nor a plus sign, so both are skipped by hand.
        // Text after the digits is ignored: " +42abc" gives 42, while "abc" or a number too large
        // gives 0.
        size_t i = text.find_first_not_of(" \t");
        if (i == std::string::npos) return 0;
        if (text[i] == '+') ++i;
        std::int64_t out = 0;
        auto [ptr, ec] = std::from_chars(text.data() + i, text.data() + text.size(), out);
        return ec == std::errc() ? out : 0;
    }
    return 0;
}

void PurrvoViewController::mediaGalleryReady() {
    ++mediaGalleryReadyCalls_;
    showBtnMediaPreview(true);
}

void PurrvoViewController::showBtnMediaPreview(bool show) {
    if (!btnMedia_) return;
    // The argument can only withhold the button; showing it also takes canShowMediaPreview().
    btnMedia_->setHidden(!(show && canShowMediaPreview()));
    auto seen = badgeTimestamp(kBadgeTimestampShownKey);
    auto stamp = badgeTimestamp(kBadgeTimestampKey).value_or(0);
    // A badge is due only if its timestamp is newer than the one last seen. With 500 seen, 500
    // returns here and 600 goes on; with nothing seen, any timestamp goes on.
    if (seen && stamp <= *seen) return;
    addVideoGalleryBadge();
}

void PurrvoViewController::addVideoGalleryBadge() {
    auto value = foundation::UserDefaults::standard().objectForKey(kBadgeKey);
    const std::string text = value.is_string() ? value.get<std::string>() : std::string();
    // The old badge is removed before a new one is made, so repeated calls do not stack badges. A
    // missing or non-string text becomes empty, which leaves the button without one.
    if (vgBadge_) {
        vgBadge_->removeFromSuperview();
        vgBadge_.reset();
    }
    if (!btnMedia_) return;
    vgBadge_ = makeButtonBadge(text, *btnMedia_);
    if (vgBadge_) btnMedia_->addSubview(vgBadge_);
}

// Builds the badge without attaching it; the caller adds it to the button. Empty text gives null.
std::shared_ptr<ui::View> PurrvoViewController::makeButtonBadge(const std::string& text, const ui::View& button) {
    if (text.empty()) return nullptr;
    const bool tablet = isTablet();
    const ui::Font font = ui::Font::boldSystemFont(tablet ? 22 : 12);
    auto image = ui::Image::named(tablet ? "vg_badge_ipad.png" : "vg_badge.png");
    const ui::Size is = image ? image->size() : ui::Size{24, 24};
    // The left cap keeps the rounded end undistorted while the middle stretches: a 24-wide image
    // gets a cap of 11. The original size is kept in is, as the layout below depends on it.
    if (image) image = image->stretchableImage(is.width / 2 - 1, 0);
    const double textWidth = ui::text::sizeWithFont(text, font).width;
    const double bw = button.bounds().width();
    auto badge = std::make_shared<ui::ImageView>(image);
    // Never narrower than the image. On a phone with a 24-wide image, text 30 wide gives 36 and
    // text 10 wide stays at 24.
    const double width = std::max(is.width, textWidth + (tablet ? 10 : 6));
    // The left edge is set from the image width, not the badge width, so longer text extends the
    // badge to the right. A button 60 wide with a 24 by 24 image puts it at x 24, y 12.
    badge->setFrame({std::floor(bw - 1.5 * is.width), std::floor(is.height / 2), width, is.height});
    auto label = std::make_shared<KxLabel>(ui::Rect{std::round((width - textWidth) / 2), 0, std::round(textWidth),
                                                    std::round(is.height)});
    label->setFont(font);
    label->setPreferredFontSize(font.pointSize());
    label->setText(text);
    label->setTextColor(ui::Color::white());
    label->setBackgroundColor(ui::Color::clear());
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setNumberOfLines(0);
    badge->addSubview(label);
    return badge;
}
