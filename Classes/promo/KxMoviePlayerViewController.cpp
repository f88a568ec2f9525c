/*
 * Plays the current promo video full screen, with close, buy, full-version and replay controls.
 * The record is chosen once at construction and kept for the controller's life, so later promo
 * updates do not alter a film on show. Loading the view creates the player, subscribes to its
 * notifications and builds the buttons; one layout method then places everything for a given
 * orientation. Playback notifications show or remove the replay overlay, while button presses
 * report to analytics and go on to the delegate or a link.
 */
#include "Classes/promo/KxMoviePlayerViewController.h"

#include <algorithm>
#include <cmath>

#include "Classes/promo/KxMediaPromo.h"
#include "KxMarketing/Analytics/KxAnalitics.h"
#include "KxMarketing/Net/KxHttpProxyHelper.h"
#include "KxMarketing/Net/KxReachabilityObserver.h"
#include "KxMarketing/UI/KxPurrvoUtils.h"
#include "KxMarketing/Utils/KxChildMode.h"
#include "platform/foundation/AppLifecycle.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/ExternalURL.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"

namespace {


ui::ImagePtr image(const char* tablet, const char* phone) { return ui::Image::named(foundation::isTablet() ? tablet : phone); }

bool isLandscape(ui::InterfaceOrientation o) {
    return o == ui::InterfaceOrientation::LandscapeLeft || o == ui::InterfaceOrientation::LandscapeRight;
}

}  // namespace

KxMediaPromoInfo::Ptr KxMoviePlayerViewController::getCurrentMediaInfo() {
    const auto& current = KxMediaPromo::sharedKxMediaPromo().currentMedia();
    // The grid's record is used only while online, and gallery videos are not played here. The
    // fallback carries nothing but the bundled name, so it brings no buy or full-version button.
    // The result is not null, which lets the other methods use currentMedia_ without a check.
    if (current && isOnline() && !current->isGalleryVideo()) return current;
    auto bundled = std::make_shared<KxMediaPromoInfo>();
    bundled->musicVideoName = KxMediaPromoInfo::kBundledVideoName;
    return bundled;
}

std::shared_ptr<KxMoviePlayerViewController> KxMoviePlayerViewController::initWithDelegate(
    std::weak_ptr<KxMoviePlayerDelegate> delegate) {
    return std::make_shared<KxMoviePlayerViewController>(std::move(delegate));
}

KxMoviePlayerViewController::KxMoviePlayerViewController(std::weak_ptr<KxMoviePlayerDelegate> delegate)
    : delegate_(std::move(delegate)), currentMedia_(getCurrentMediaInfo()) {
    if (hasText(currentMedia_->musicVideoName))
        KxAnalitics::event(kAnalyticsEvent, {{"filename", *currentMedia_->musicVideoName}});
    // A link-only promo has no film of its own, so its page is opened as soon as the controller is
    // made. An absent name compares unequal and opens nothing.
    if (currentMedia_->musicVideoName == std::string(KxMediaPromoInfo::kExternalVideoName)) openLinkOutsideOfApp();
}

KxMoviePlayerViewController::~KxMoviePlayerViewController() = default;

bool KxMoviePlayerViewController::isOnline() { return KxReachabilityObserver::sharedObserver().hasInternetReachability(); }

std::shared_ptr<KxMoviePlayerViewController> KxMoviePlayerViewController::self() {
    return std::static_pointer_cast<KxMoviePlayerViewController>(shared_from_this());
}

void KxMoviePlayerViewController::openLinkOutsideOfApp() {
    if (hasText(currentMedia_->musicVideoFullVersionUrl)) net::ExternalURL::open(*currentMedia_->musicVideoFullVersionUrl);
}

void KxMoviePlayerViewController::viewDidLoad() {
    const std::string file = currentMedia_->getFullVideoPath();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // Wraps a method as a handler that holds the controller weakly: the buttons and observers do
    // not keep it alive, and a call after its end does nothing. The variadic parameter lets the
    // same wrapper serve button actions and notifications, whose arguments it ignores.
    auto with = [weak](void (KxMoviePlayerViewController::*fn)()) {
        return [weak, fn](const auto&...) {
            if (auto s = std::static_pointer_cast<KxMoviePlayerViewController>(weak.lock())) ((*s).*fn)();
        };
    };
    if (!player_) {
        // The player has to exist before the observers are added, because its pointer is the
        // sender filter for the finish and state notifications. Resigning active and rotation are
        // heard from any sender.
        player_ = std::make_unique<media::MoviePlayer>(file);
        auto& center = foundation::NotificationCenter::defaultCenter();
        finishedToken_ = center.addObserver(media::MoviePlayer::kPlaybackDidFinishNotification, player_.get(),
                                            with(&KxMoviePlayerViewController::playbackFinished));
        resignToken_ = center.addObserver(foundation::AppLifecycle::kWillResignActiveNotification, nullptr,
                                          with(&KxMoviePlayerViewController::processNotificationResignActive));
        stateToken_ = center.addObserver(media::MoviePlayer::kPlaybackStateDidChangeNotification, player_.get(),
                                         with(&KxMoviePlayerViewController::moviePlayerPlaybackStateChanged));
        rotateToken_ = center.addObserver(ui::Application::kWillChangeStatusBarOrientation, nullptr,
                                          [weak](const foundation::Notification& n) {
                                              auto s = std::static_pointer_cast<KxMoviePlayerViewController>(weak.lock());
                                              // The new orientation arrives as a number in the
                                              // user info; without a number there the layout stays
                                              // as it is.
                                              if (s && n.userInfo.is_object() && n.userInfo["orientation"].is_number())
                                                  s->willRotateToInterfaceOrientation(
                                                      static_cast<ui::InterfaceOrientation>(n.userInfo["orientation"].get<int>()), 0);
                                          });
    }
    auto playerView = player_->view();
    playerView->setFrame(view()->bounds());
    // The player's view goes in first, so that the buttons added below lie above it.
    view()->addSubview(playerView);
    view()->setBackgroundColor(ui::Color::black());
    player_->setShouldAutoplay(true);
    player_->prepareToPlay();

    // In child mode or offline neither link button is made. Their members then stay null, which
    // the layout method allows for.
    if (!KxChildMode::isOn() && isOnline()) {
        if (hasText(currentMedia_->musicVideoBuyUrl)) {
            auto img = image("buyMusic_iPad.png", "buyMusic.png");
            buyBtn_ = std::make_shared<ui::Button>(ui::Rect({0, 0}, ui::sizeOf(img)));
            buyBtn_->setBackgroundImage(img);
            buyBtn_->addTarget(ui::ControlEvent::TouchUpInside, with(&KxMoviePlayerViewController::buy));
            view()->addSubview(buyBtn_);
        }
        if (hasText(currentMedia_->musicVideoFullVersionUrl)) {
            auto img = image("fullMovieBtn_ipad.png", "fullMovieBtn.png");
            // The fixed end caps let the image stretch to the title's width without distorting its
            // ends; the tablet image uses doubled values.
            if (img) img = foundation::isTablet() ? img->stretchableImage(82, 28) : img->stretchableImage(41, 14);
            const std::string title = foundation::localizedString(kFullVersionTitle);
            const ui::Font font = ui::Font::systemFont(foundation::isTablet() ? 22 : 14);
            const ui::Size text = ui::text::sizeWithFont(title, font);
            const ui::Size is = ui::sizeOf(img);
            // The button takes the larger of text and image in each direction, plus 20 in width. A
            // title 150 wide on an image 120 wide gives 170.
            buyFullBtn_ = std::make_shared<ui::Button>(
                ui::Rect(0, 0, std::max(text.width, is.width) + 20, std::max(text.height, is.height)));
            buyFullBtn_->setBackgroundImage(img);
            buyFullBtn_->setTitle(title);
            buyFullBtn_->setTitleColor(ui::Color::black());
            buyFullBtn_->titleLabel()->setFont(font);
            buyFullBtn_->addTarget(ui::ControlEvent::TouchUpInside, with(&KxMoviePlayerViewController::fullVersion));
            view()->addSubview(buyFullBtn_);
        }
    }
    auto closeImage = image("mediaCloseIpad.png", "mediaClose.png");
    stopBtn_ = std::make_shared<ui::Button>(ui::Rect({0, 0}, ui::sizeOf(closeImage)));
    stopBtn_->setAccessibilityLabel("close");
    stopBtn_->setBackgroundImage(closeImage);
    stopBtn_->addTarget(ui::ControlEvent::TouchUpInside, with(&KxMoviePlayerViewController::closeSelf));
    view()->addSubview(stopBtn_);
    // The replay button and its dark backing are only prepared here; playbackFinished puts them on
    // screen.
    if (!btnReplay_) {
        auto img = image("replay_ipad.png", "replay.png");
        btnReplay_ = std::make_shared<ui::Button>(ui::Rect({0, 0}, ui::sizeOf(img)));
        btnReplay_->setBackgroundImage(img);
        btnReplay_->addTarget(ui::ControlEvent::TouchDown, with(&KxMoviePlayerViewController::replay));
    }
    if (!backReplay_) {
        const double side = foundation::isTablet() ? 1024 : 480;
        backReplay_ = std::make_shared<ui::View>(ui::Rect(0, 0, side, side));
        backReplay_->setBackgroundColor(ui::Color::black(0.5));
    }
    // Layout comes after all the parts are made, since it skips those that are null. Until then
    // the buttons sit at the origin.
    positionButtonsToLanscape(ui::Application::shared().statusBarOrientation());
    viewShowTime_ = foundation::RunLoop::main().now();
}

// Restarts the close guard, so its time counts from when the view is really on screen and not from
// loading.
void KxMoviePlayerViewController::viewDidAppear(bool) { viewShowTime_ = foundation::RunLoop::main().now(); }

void KxMoviePlayerViewController::positionButtonsToLanscape(ui::InterfaceOrientation o) {
    // The sides are sorted by length and then assigned by orientation, because this also runs
    // before a rotation, when the view's bounds are still the old ones. For a 768 by 1024 screen,
    // landscape gives width 1024 and height 768, and a close button 60 wide lands at x 964. Any
    // orientation that is not landscape is laid out as portrait.
    const double longSide = std::max(KxPurrvoUtils::realScreenWidth(), KxPurrvoUtils::realScreenHeight());
    const double shortSide = std::min(KxPurrvoUtils::realScreenWidth(), KxPurrvoUtils::realScreenHeight());
    const double width = isLandscape(o) ? longSide : shortSide;
    const double height = isLandscape(o) ? shortSide : longSide;
    if (stopBtn_) {
        const ui::Size s = stopBtn_->frame().size;
        stopBtn_->setFrame(ui::Rect(width - s.width, 0, s.width, s.height));
    }
    if (buyFullBtn_) {
        const ui::Size s = buyFullBtn_->frame().size;
        buyFullBtn_->setFrame(ui::Rect(width - s.width - 5, height - s.height - 5, s.width, s.height));
    }
    if (buyBtn_) buyBtn_->setFrame(ui::Rect({5, 5}, buyBtn_->frame().size));
    if (btnReplay_) {
        const ui::Size s = btnReplay_->frame().size;
        btnReplay_->setFrame(ui::Rect(std::trunc(width - s.width) / 2, std::trunc(height - s.height) / 2, s.width, s.height));
    }
    if (backReplay_) backReplay_->setFrame(ui::Rect(0, 0, width, height));
    if (player_) player_->view()->setFrame(ui::Rect(0, 0, width, height));
}

void KxMoviePlayerViewController::willRotateToInterfaceOrientation(ui::InterfaceOrientation o, double) {
    positionButtonsToLanscape(o);
}

void KxMoviePlayerViewController::playbackFinished() {
    if (!player_ || !backReplay_ || !btnReplay_) return;
    // The shade goes directly above the film and the replay button directly above the shade. The
    // close and link buttons, added after the player's view, stay on top and can still be pressed.
    view()->insertSubviewAbove(backReplay_, player_->view().get());
    view()->insertSubviewAbove(btnReplay_, backReplay_.get());
}

void KxMoviePlayerViewController::moviePlayerPlaybackStateChanged() {
    if (!player_) return;
    // Any state other than Playing brings up the overlay, not just the end of the film. A return
    // to Playing takes it away again.
    if (player_->playbackState() != media::MoviePlayer::PlaybackState::Playing) {
        playbackFinished();
        return;
    }
    if (backReplay_) backReplay_->removeFromSuperview();
    if (btnReplay_) btnReplay_->removeFromSuperview();
}

void KxMoviePlayerViewController::replay() {
    // The overlay is removed before play is called and does not wait for the state notification.
    if (backReplay_) backReplay_->removeFromSuperview();
    if (btnReplay_) btnReplay_->removeFromSuperview();
    if (player_) player_->play();
}

void KxMoviePlayerViewController::closeSelf() {
    // A press sooner than kCloseGuard after the view was shown is ignored, so a stray touch does
    // not close the film at once.
    if (foundation::RunLoop::main().now() - viewShowTime_ < kCloseGuard) return;
    // The delegate may drop its last reference to the controller in closeMovie, yet the event
    // below still reads currentMedia_.
    auto keep = self();  // alive until the close is done
    if (player_) player_->stop();
    if (auto d = delegate_.lock()) d->closeMovie();
    logShareEvent("close");
}

void KxMoviePlayerViewController::fullVersion() {
    // The press is logged first, so it is counted whether or not a link is opened.
    logShareEvent("fullVersion");
    if (hasText(currentMedia_->musicVideoFullVersionUrl)) KxHttpProxyHelper::openUrl(*currentMedia_->musicVideoFullVersionUrl);
}

void KxMoviePlayerViewController::buy() {
    logShareEvent("buy");
    if (hasText(currentMedia_->musicVideoBuyUrl)) KxHttpProxyHelper::openUrl(*currentMedia_->musicVideoBuyUrl);
}

// Playback is stopped when the app loses the foreground, and the overlay is shown directly, so the
// user comes back to a replay button.
void KxMoviePlayerViewController::processNotificationResignActive() {
    if (player_) player_->stop();
    playbackFinished();
}

void KxMoviePlayerViewController::logShareEvent(const std::string& action) {
    // The video's name is the key and the action the value, for example "glimmertune.m4v" with
    // "close". The constructor's event differs: there the key is "filename" and the name is the
    // value.
    KxAnalitics::event(kAnalyticsEvent, {{currentMedia_->musicVideoName.value_or(""), action}});
}

// This mask and shouldAutorotateToInterfaceOrientation express the same rule, landscape only on a
// phone and every direction on a tablet, and have to be changed together.
unsigned KxMoviePlayerViewController::supportedInterfaceOrientations() const {
    return foundation::isTablet() ? ui::orientation::kAll : ui::orientation::kLandscape;
}

bool KxMoviePlayerViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) const {
    return foundation::isTablet() ? o != ui::InterfaceOrientation::Unknown : isLandscape(o);
}
