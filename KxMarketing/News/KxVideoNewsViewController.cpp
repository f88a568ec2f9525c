/*
 * Fetches a news video to disk, loops it on a full-screen view and cleans up when the view closes.
 * loadVideoNews uses a finished file or downloads one through cacheVideo and gotCachedVideo;
 * loadVideoFromLocalFile then prepares the player and reports to KxNews, while
 * didFailToLoadVideoNews ends the news check. dlRequest_ marks a running download, videoPlayer_
 * the prepared video. The player may arrive before or after viewDidLoad builds the view, so both
 * places can attach it.
 */
#include "KxMarketing/News/KxVideoNewsViewController.h"

#include <cstdio>
#include <filesystem>

#include "KxMarketing/Events/KxEventReporting.h"
#include "KxMarketing/Net/KxAsyncHttpRequest.h"
#include "KxMarketing/News/KxNews.h"
#include "KxMarketing/Utils/KxURLUtils.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/AppLifecycle.h"
#include "platform/foundation/BindWeak.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Image.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Items with the same video URL share one file name, and the temp and finished paths differ by
// folder alone. A null item or one without a URL is hashed as empty text; cacheVideo refuses such
// items before a download starts.
std::string videoFileName(const KxNewsItem::Ptr& item) {
    const std::string url = item && item->newsVideoUrl() ? *item->newsVideoUrl() : std::string();
    return KxURLUtils::sha1StringWithString(url) + ".mp4";
}

// The error code keeps a failed removal from throwing; it is then dropped, so callers do not learn
// that files were left.
void removeFolder(const std::string& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

}  // namespace

KxVideoNewsViewController::KxVideoNewsViewController(KxNewsItem::Ptr item) : KxHTMLNewsViewController(std::move(item)) {
    setFullPage(true);
}

KxVideoNewsViewController::~KxVideoNewsViewController() { cancelLoading(); }

std::shared_ptr<KxVideoNewsViewController> KxVideoNewsViewController::initWithNewsItem(KxNewsItem::Ptr item) {
    return std::make_shared<KxVideoNewsViewController>(std::move(item));
}

// Needs a living shared owner, so it cannot be used in the constructor or destructor, where
// shared_from_this throws.
std::shared_ptr<KxVideoNewsViewController> KxVideoNewsViewController::videoSelf() {
    return std::static_pointer_cast<KxVideoNewsViewController>(shared_from_this());
}

// --- files ---

std::string KxVideoNewsViewController::getTempDLDir() { return KxUtils::cachesPath(kTempFolder); }
std::string KxVideoNewsViewController::getCacheDLDir() { return KxUtils::cachesPath(kVideoFolder); }
std::string KxVideoNewsViewController::getTempDlPath() const {
    return (fs::path(getTempDLDir()) / videoFileName(newsItem())).string();
}
std::string KxVideoNewsViewController::getVideoDlPath() const {
    return (fs::path(getCacheDLDir()) / videoFileName(newsItem())).string();
}
// Clears the folder for every item, not just the file of one screen.
void KxVideoNewsViewController::deleteDLCache() { removeFolder(getCacheDLDir()); }
void KxVideoNewsViewController::deleteTempDLCache() { removeFolder(getTempDLDir()); }
void KxVideoNewsViewController::deleteAllCaches() {
    deleteDLCache();
    deleteTempDLCache();
}

// --- loading ---

void KxVideoNewsViewController::loadVideoNews() {
    // A lookup error reads as "no file" and leads to a download instead of an exception.
    std::error_code ec;
    if (fs::is_regular_file(getVideoDlPath(), ec))
        loadVideoFromLocalFile(getVideoDlPath());
    else
        cacheVideo();
}

void KxVideoNewsViewController::cacheVideo() {
    const auto& url = newsItem() ? newsItem()->newsVideoUrl() : std::nullopt;
    if (!url || url->empty()) {
        didFailToLoadVideoNews();
        return;
    }
    // The request makes the download's folder, or fails saying why.
    auto request = KxAsyncHttpRequest::initWithStringURL(*url);
    request->setResumableDLFilePath(getTempDlPath());
    std::weak_ptr<KxVideoNewsViewController> weak = videoSelf();
    request->setCallbackSelector(
        foundation::bindWeak(weak, [](auto& screen, KxAsyncHttpRequest& r) { screen.gotCachedVideo(r); }));
    // Stored before sending, so isLoading is already true while the request starts. One that does
    // not start is dropped before the failure is reported.
    dlRequest_ = request;
    if (!request->sendRequest()) {
        dlRequest_.reset();
        didFailToLoadVideoNews();
    }
}

void KxVideoNewsViewController::gotCachedVideo(KxAsyncHttpRequest& request) {
    // keep holds the screen through the calls below. Moving dlRequest_ out makes isLoading false
    // at once, while held keeps the request behind the reference alive until the return.
    auto keep = videoSelf();
    auto held = std::move(dlRequest_);
    if (!request.isHTTPSuccess() || request.httpError()) {
        // The partial file stays for a later resume.
        didFailToLoadVideoNews();
        return;
    }
    // The folder must exist before the move, and moved carries the first failure of the two steps
    // to the checks below. The temp folder goes either way, so a download that could not be moved
    // starts from nothing next time.
    auto moved = foundation::createFolders(getCacheDLDir());
    if (moved.hasValue()) moved = foundation::moveItem(getTempDlPath(), getVideoDlPath());
    if (moved.isError()) foundation::Log::write("The news video cannot be kept: " + moved.error().message);
    deleteTempDLCache();
    if (moved.hasValue())
        loadVideoFromLocalFile(getVideoDlPath());
    else
        didFailToLoadVideoNews();
}

void KxVideoNewsViewController::didFailToLoadVideoNews() { KxNews::setNewsCheckEnded(); }

void KxVideoNewsViewController::loadVideoFromLocalFile(const std::string& path) {
    // Prepared in a local first: on an error videoPlayer_ keeps whatever it had.
    auto player = std::make_unique<media::MoviePlayer>(path);
    player->setRepeatMode(media::MoviePlayer::RepeatMode::One);
    player->setShouldAutoplay(false);
    player->prepareToPlay();
    if (player->error()) {
        // Not a video this player can show: the file is no use to a later run.
        foundation::Log::write("News: the video news file cannot be played: " + player->error()->message);
        std::error_code ec;
        fs::remove(path, ec);
        isReadyToDisplay_ = false;
        didFailToLoadVideoNews();
        return;
    }
    if (videoPlayer_ && btnClick_) videoPlayer_->view()->removeFromSuperview();
    videoPlayer_ = std::move(player);
    // On a built screen the new view goes under btnClick_, or it would cover the button that takes
    // the touches. Before that, viewDidLoad does the adding.
    if (btnClick_ && isViewLoaded()) {
        view()->insertSubviewBelow(videoPlayer_->view(), btnClick_.get());
        updateControls();
    }
    isReadyToDisplay_ = true;
    // The report is delayed so that this method returns before KxNews hears of the video; a
    // failure is reported at once. The weak pointer drops the report if the screen has gone by
    // then.
    std::weak_ptr<KxVideoNewsViewController> weak = videoSelf();
    performAfter("didFinishLoading", kReadyReportDelay, foundation::bindWeak(weak, [](auto& screen) {
                     KxNews::sharedNews().newsVideoViewDidFinishLoading(screen);
                 }));
}

// Returns at once without a running download, so the destructor can call it in any state.
void KxVideoNewsViewController::cancelLoading() {
    if (!dlRequest_) return;
    dlRequest_->cancelRequest();
    dlRequest_.reset();
}

// --- screen ---

void KxVideoNewsViewController::viewDidLoad() {
    // Goes to KxBaseViewController and not to the direct base class, so any set-up
    // KxHTMLNewsViewController does in its own viewDidLoad is skipped.
    KxBaseViewController::viewDidLoad();
    const ui::Size size = getViewSize();
    view()->setFrame({0, 0, size.width, size.height});
    view()->setBackgroundColor(ui::Color::black());
    if (videoPlayer_) view()->addSubview(videoPlayer_->view());
    std::weak_ptr<KxVideoNewsViewController> weak = videoSelf();
    // The guard makes a second viewDidLoad reuse the button and keeps the two observers from being
    // registered twice. Their weak pointers do not keep the screen alive.
    if (!btnClick_) {
        btnClick_ = std::make_shared<ui::Button>(view()->bounds());
        btnClick_->addTarget(ui::ControlEvent::TouchUpInside,
                             foundation::bindWeak(weak, [](auto& screen, ui::Control&) { screen.videoClicked(); }));
        // Autoplay is off, so a player that was ready before the view starts here.
        if (videoPlayer_) videoPlayer_->play();
        auto& center = foundation::NotificationCenter::defaultCenter();
        resignToken_ = center.addObserver(foundation::AppLifecycle::kWillResignActiveNotification, nullptr,
                                          [weak](const foundation::Notification&) {
                                              auto screen = weak.lock();
                                              if (screen && screen->videoPlayer_) screen->videoPlayer_->pause();
                                          });
        activeToken_ = center.addObserver(foundation::AppLifecycle::kDidBecomeActiveNotification, nullptr,
                                          [weak](const foundation::Notification&) {
                                              auto screen = weak.lock();
                                              if (screen && screen->videoPlayer_) screen->videoPlayer_->play();
                                          });
    }
    view()->addSubview(btnClick_);
    if (!btnClose_) {
        auto image = ui::Image::named(isIpad() ? kCloseImageIpad : kCloseImage);
        const double side = image ? image->size().width : 40;
        btnClose_ = std::make_shared<ui::Button>(ui::Rect{0, 0, side, side});
        btnClose_->setAccessibilityLabel("close");
        if (image) btnClose_->setImage(image);
        btnClose_->addTarget(ui::ControlEvent::TouchDown, foundation::bindWeak(weak, [](auto& screen, ui::Control&) {
                                 screen.userClickedCloseButton();
                             }));
        btnClose_->setHidden(true);
    }
    // Added last to lie above btnClick_, which covers the whole view and would otherwise take its
    // touches.
    view()->addSubview(btnClose_);
    updateControls();
    // Readiness is used up once the view is built; isReadyToDisplay answers true again after the
    // next successful loadVideoFromLocalFile.
    isReadyToDisplay_ = false;
}

void KxVideoNewsViewController::updateControls() {
    const ui::Rect bounds = view()->bounds();
    if (videoPlayer_) videoPlayer_->view()->setFrame(bounds);
    if (btnClick_) btnClick_->setFrame(bounds);
    // Pins the square button to the top right corner: a view 320 wide and a side of 40 give x =
    // 280.
    if (btnClose_) {
        const double side = btnClose_->frame().width();
        btnClose_->setFrame(ui::Rect{bounds.width() - side, 0, side, side});
    }
}

void KxVideoNewsViewController::viewDidAppear(bool animated) {
    KxHTMLNewsViewController::viewDidAppear(animated);
    // Start of the time that closeTrackerParams measures. Each appearance restarts it and sends
    // the impression again.
    newsDidAppearTs1970_ = foundation::Clock::now();
    impTracker();
    std::weak_ptr<KxVideoNewsViewController> weak = videoSelf();
    performAfter("showVideoCloseButton", kCloseButtonDelay, [weak] {
        auto screen = weak.lock();
        if (!screen || !screen->btnClose_) return;
        auto button = screen->btnClose_;
        // Made transparent before it is unhidden, so the fade starts from nothing instead of
        // flashing the full button.
        button->setAlpha(0);
        button->setHidden(false);
        ui::View::animate(kCloseButtonFade, [button] { button->setAlpha(1); });
    });
}

void KxVideoNewsViewController::impTracker() {
    const auto& url = newsItem() ? newsItem()->newsImpressionUrl() : std::nullopt;
    if (url && !url->empty()) KxNews::sendImpressionTrackingForUrl(url);
}

// Without an action link the touch does nothing and the video plays on; with one it is paused
// before the link opens.
void KxVideoNewsViewController::videoClicked() {
    const auto& url = newsItem() ? newsItem()->newsActionUrl() : std::nullopt;
    if (!url || url->empty()) return;
    if (videoPlayer_) videoPlayer_->pause();
    openUrlWithKxInAppRedirect(*url);
}

// keep holds the screen until the base class has finished closing. The player stops before its
// file is deleted, and the observer tokens are dropped so that a return to the app does not start
// the video again.
void KxVideoNewsViewController::closeView() {
    auto keep = videoSelf();
    if (videoPlayer_) videoPlayer_->stop();
    resignToken_.reset();
    activeToken_.reset();
    // The played video is not kept.
    deleteDLCache();
    KxHTMLNewsViewController::closeView();
}

// dtClose is the time since viewDidAppear in whole milliseconds, as text: 2.5 s gives "2500". The
// session and cache values are added when reporting is enabled and there is an item.
json KxVideoNewsViewController::closeTrackerParams() const {
    char ms[64];
    std::snprintf(ms, sizeof ms, "%.0f", (foundation::Clock::now() - newsDidAppearTs1970_) * 1000);
    json params = {{"dtClose", ms}};
    if (KxEventReporting::isReportingEnabled() && newsItem()) {
        params["sessions"] = newsItem()->getSessionsCountString();
        params["cacheDuration"] = newsItem()->getCachedDurationString();
    }
    return params;
}

void KxVideoNewsViewController::productViewControllerDidFinish(services::StoreProductSheet&) {
    std::weak_ptr<KxVideoNewsViewController> weak = videoSelf();
    // The screen closes after the dismissal has ended, and didCloseView keeps it from closing
    // twice.
    dismissViewController(true, [weak] {
        auto screen = weak.lock();
        if (!screen) return;
        screen->releaseStoreSheet();
        if (!screen->didCloseView()) screen->closeView();
    });
}

void KxVideoNewsViewController::rememberNewsShown() { KxNews::sharedNews().rememberNewsShown(newsItem()); }

void KxVideoNewsViewController::didCloseDialogForHTMLNewsView() {
    KxNews::sharedNews().didCloseDialogForVideoNewsView(*this);
}
