// Zibbo's promo video button and the screen hooks around it: the button
// shows the online or offline image with the grid's text badge, opens the
// promo music video (or the gallery on the promo's gallery video), behind the
// parental gate in child mode for a video that leaves the app; the shop
// button above it; the interstitial that may follow the gallery and the info
// screen; and the in-app news alert as the app's own popup.
#include <cctype>

#include "Classes/ads/KxPremiumAdManager.h"
#include "Classes/character/MewzieViewController.h"
#include "Classes/character/RivuDodiRidi.h"
#include "Classes/character/prompts/KxParentalGateViewBlockHelper.h"
#include "Classes/promo/KxMediaPromoInfo.h"
#include "KxMarketing/Events/KxEventManager.h"
#include "KxMarketing/GridWeb/KxHTMLStoreAdAppsGridViewController.h"
#include "KxMarketing/Net/KxReachabilityObserver.h"
#include "KxMarketing/UI/KxAlertPopupDialog.h"
#include "KxMarketing/UI/KxUtilsImages.h"
#include "platform/foundation/BindWeak.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Window.h"

namespace {

// The last accepted press of the video button, process-wide, on the run
// loop's monotonic clock (a wall clock set back would hold the button for
// that long).
struct VideoButtonPress {
    bool pressed = false;
    double at = 0;
};
VideoButtonPress& lastVideoButtonPress() { return foundation::Context::current().object<VideoButtonPress>(); }

bool isOnline() { return KxReachabilityObserver::sharedObserver().hasInternetReachability(); }

// The news alert's answer, holding the screen weakly.
class NewsAlertAnswers : public KxPopupDialogDelegate {
public:
    explicit NewsAlertAnswers(std::weak_ptr<PurrvoViewController> screen) : screen_(std::move(screen)) {}
    void dialog(KxPopupDialog& dialog, int32_t index) override {
        if (auto s = screen_.lock()) s->childModeDialogAnswered(dialog.tag(), index);
    }

private:
    std::weak_ptr<PurrvoViewController> screen_;
};

// Keeps the window from taking touches while the screen switches to the
// video, and gives them back afterwards.
class InteractionPause {
public:
    explicit InteractionPause(ui::View* view) : window_(view ? view->window() : nullptr) {
        if (window_) {
            was_ = window_->isUserInteractionEnabled();
            window_->setUserInteractionEnabled(false);
        }
    }
    ~InteractionPause() {
        if (window_) window_->setUserInteractionEnabled(was_);
    }
    InteractionPause(const InteractionPause&) = delete;
    InteractionPause& operator=(const InteractionPause&) = delete;

private:
    ui::Window* window_;
    bool was_ = true;
};

}  // namespace

bool MewzieViewController::isGalleryVideoLink(const std::string& url) {
    const std::string prefix = kGalleryVideoPrefix;
    if (url.size() <= prefix.size() || url.compare(0, prefix.size(), prefix) != 0) return false;
    for (size_t i = prefix.size(); i < url.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        const bool ascii = c < 0x80 && (std::isalnum(c) != 0);
        if (!ascii && c != '-' && c != '_') return false;
    }
    return true;
}

// --- the video button ---------------------------------------------------------------------

void MewzieViewController::btnMovie() {
    auto& press = lastVideoButtonPress();
    const double now = foundation::RunLoop::main().now();
    // A negative difference only comes from a different clock (a new loop):
    // it never holds the button.
    if (press.pressed && now - press.at >= 0 && now - press.at < kVideoButtonDebounce) return;
    press = {true, now};
    if (moviePlayer_) return;
    KxPremiumAdManager::closeSharedRichMediaFloaterAdIfShown();
    stopRecAndPauseAnimations();
    const auto media = KxMoviePlayerViewController::getCurrentMediaInfo();
    if (isChildModeActive() && media && media->musicVideoName == std::string(KxMediaPromoInfo::kExternalVideoName)) {
        std::weak_ptr<MewzieViewController> weak = std::dynamic_pointer_cast<MewzieViewController>(shared_from_this());
        auto gate = KxParentalGateViewBlockHelper::create();
        gate->setOnConfirmBlock(foundation::bindWeak(weak, [](auto& self) { self.openMovie(); }));
        gate->setOnCancelBlock(foundation::bindWeak(weak, [](auto& self) { self.resumeAnimations(); }));
        gate->showParentalGate();
        parentalGate_ = gate;
        return;
    }
    openMovie();
}

void MewzieViewController::openMovie() {
    auto event = KxEventManager::eventWithId(kVideoButtonEvent, std::string(kVideoButtonEventGroup));
    if (event) {
        event->addParam(isOfflineVideoButton_ ? "offline" : "online", std::string("p2"));
        KxEventManager::addEvent(event);
    }
    InteractionPause pause(view());
    const auto media = KxMoviePlayerViewController::getCurrentMediaInfo();
    const std::string url = media ? media->musicVideoFullVersionUrl.value_or("") : std::string();
    if (isOnline()) {
        // The id goes into the gallery page's script: only a plain id.
        if (isGalleryVideoLink(url) && promoSurfaces().isGalleryReady())
            showMediaOnMusicVideoId(url);
        else
            openMoviePlayer();
        removeVideoButtonBadge();
        auto& defaults = foundation::UserDefaults::standard();
        defaults.removeObjectForKey(RivuDodiRidi::kVideoButtonBadgeKey);
        defaults.synchronize();
    } else {
        openMoviePlayer();
    }
}

void MewzieViewController::openMoviePlayer() {
    std::shared_ptr<KxMoviePlayerDelegate> self = std::dynamic_pointer_cast<MewzieViewController>(shared_from_this());
    moviePlayer_ = KxMoviePlayerViewController::initWithDelegate(self);
    presentViewController(moviePlayer_, false);
    showAds(false);
}

void MewzieViewController::closeMovie() {
    InteractionPause pause(view());
    if (moviePlayer_) dismissViewController(false);
    moviePlayer_.reset();
    showAds(true);
    resumeAnimations();
}

void MewzieViewController::resumeAnimations() {
    showCorrectVideoButton();
    PurrvoViewController::resumeAnimations();
}

void MewzieViewController::showCorrectVideoButton() {
    if (!btnMovie_) return;
    const bool online = isOnline();
    btnMovie_->setImage(KxUtilsImages::universalImageNamed(online ? "NewSeriesButton.png" : "playvideo.png"));
    isOfflineVideoButton_ = !online;
    if (online)
        addVideoButtonBadge();
    else
        removeVideoButtonBadge();
}

void MewzieViewController::addVideoButtonBadge() {
    removeVideoButtonBadge();
    if (!btnMovie_) return;
    const auto value = foundation::UserDefaults::standard().objectForKey(RivuDodiRidi::kVideoButtonBadgeKey);
    const std::string text = value.is_string() ? value.get<std::string>() : std::string();
    vbBadge_ = makeButtonBadge(text, *btnMovie_);
    if (vbBadge_) btnMovie_->addSubview(vbBadge_);
}

void MewzieViewController::removeVideoButtonBadge() {
    if (vbBadge_) vbBadge_->removeFromSuperview();
    vbBadge_.reset();
}

void MewzieViewController::gridHasBeenLoaded() {
    PurrvoViewController::gridHasBeenLoaded();
    updateBtnStoreAdVisibility();
    showCorrectVideoButton();
}

// --- the shop button ----------------------------------------------------------------------

void MewzieViewController::touchStoreAd() {
    if (!KxHTMLStoreAdAppsGridViewController::canOpenStoreAd()) return;
    std::weak_ptr<MewzieViewController> weak = std::dynamic_pointer_cast<MewzieViewController>(shared_from_this());
    KxHTMLStoreAdAppsGridViewController::openStoreAd(selfAs<ui::ViewController>(),
                                                     foundation::bindWeak(weak, [](auto& self) {
                                                         self.showAds(false);
                                                         self.stopRecAndPauseAnimations();
                                                     }));
}

void MewzieViewController::updateBtnStoreAdVisibility() {
    if (!btnStoreAd_) return;
    btnStoreAd_->setHidden(!KxHTMLStoreAdAppsGridViewController::canOpenStoreAd() || basicControlsHidden());
}

// --- interstitials after the gallery and the info screen -----------------------------------

void MewzieViewController::closeMediaView() {
    if (displayInterstitalAdCheck()) {
        closeMediaViewWithAnimation(false);
        displayInterstitalAdOverScreen();
    } else {
        closeMediaViewWithAnimation(true);
    }
}

void MewzieViewController::closeVandrelAbout(std::function<void()> completion) {
    std::weak_ptr<MewzieViewController> weak = std::dynamic_pointer_cast<MewzieViewController>(shared_from_this());
    PurrvoViewController::closeVandrelAbout([weak, completion] {
        if (completion) completion();
        if (auto self = weak.lock()) self->displayInterstitalAdOverScreenIfReady();
    });
}

// --- the in-app news alert -------------------------------------------------------------------

void MewzieViewController::VandrelNewsDisplayAlertWithText(const std::string& text, const std::string& cancelButton,
                                                           const std::string& confirmButton) {
    auto alert = std::make_shared<KxAlertPopupDialog>(std::nullopt, text);
    alert->setButtons({cancelButton, confirmButton});
    alert->setTag(kNewsAlertTag);
    if (!newsAlertAnswers_)
        newsAlertAnswers_ = std::make_shared<NewsAlertAnswers>(
            std::dynamic_pointer_cast<PurrvoViewController>(shared_from_this()));
    alert->setDelegate(newsAlertAnswers_);
    alert->showDialog();
    newsAlert_ = alert;
}
