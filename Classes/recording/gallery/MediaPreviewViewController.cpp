/*
 * Runs the gallery screen: a header, the tab control, a close button and one MediaListTableView
 * that is rebuilt on each tab change. initWithDelegate starts a timed analytics event and
 * registers the observers, viewDidLoad builds the views and opens the current tab, and close ends
 * the event, saves and tells the delegate. Cells report flagged, unreachable or disliked videos
 * through notifications, and the handlers take them out of both the visible table and MediaList,
 * as the table works on its own copy of the data.
 */
#include "Classes/recording/gallery/MediaPreviewViewController.h"

#include <filesystem>

#include "Classes/recording/gallery/MediaInfoTableViewCell.h"
#include "Classes/recording/gallery/MediaList.h"
#include "Classes/recording/gallery/MyMediaList.h"
#include "KxMarketing/Utils/KxFileLib.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/AppLifecycle.h"
#include "platform/foundation/BindWeak.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/RunLoop.h"
#include "platform/services/AnalyticsService.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"

namespace fs = std::filesystem;

std::shared_ptr<MediaPreviewViewController> MediaPreviewViewController::initWithDelegate(
    std::weak_ptr<MediaPreviewViewControllerDelegate> delegate) {
    // A shared_ptr must own the screen before observe() runs, since that calls shared_from_this().
    std::shared_ptr<MediaPreviewViewController> screen(new MediaPreviewViewController());
    screen->delegate_ = std::move(delegate);
    screen->tablet_ = foundation::DeviceProfile::current().isTablet();
    services::AnalyticsService::shared().logEvent(kTimedEvent, nlohmann::json::object(), true);
    (void)MyMediaList::sharedMyMediaList().sendData();  // unsent ratings wait for the next report
    // Done before this screen has a table, so none of its own cells are using the folder yet.
    trimThumbnailCache();
    screen->observe();
    return screen;
}

MediaPreviewViewController::~MediaPreviewViewController() = default;

void MediaPreviewViewController::observe() {
    auto& center = foundation::NotificationCenter::defaultCenter();
    // The handlers are bound to a weak pointer, so being registered does not keep the screen
    // alive.
    std::weak_ptr<MediaPreviewViewController> weak =
        std::static_pointer_cast<MediaPreviewViewController>(shared_from_this());
    // Gives nothing when userInfo is no object or videoId is missing or not a string; the handlers
    // then ignore the notification.
    auto videoIdOf = [](const foundation::Notification& n) -> std::optional<std::string> {
        if (n.userInfo.is_object() && n.userInfo.contains("videoId") && n.userInfo["videoId"].is_string())
            return n.userInfo["videoId"].get<std::string>();
        return std::nullopt;
    };
    auto removeEverywhere = foundation::bindWeak(weak, [videoIdOf](auto& s, const foundation::Notification& n) {
        const auto id = videoIdOf(n);
        if (!id) return;
        s.removeCellById(*id);
        // Without this the video would come back when the user switches tabs, because selectTab
        // builds the top and new tables from these lists.
        MediaList::sharedMediaList().removeMedia(*id);
    });
    observers_.push_back(center.addObserver(MediaInfoTableViewCell::kFlaggedNotification, nullptr, removeEverywhere));
    observers_.push_back(
        center.addObserver(MediaInfoTableViewCell::kUnaccessibleNotification, nullptr, removeEverywhere));
    observers_.push_back(center.addObserver(
        MediaInfoTableViewCell::kThumbedDownNotification, nullptr,
        foundation::bindWeak(weak, [videoIdOf](auto& s, const foundation::Notification& n) {
            const auto id = videoIdOf(n);
            // A thumbs down takes the video away only while the user's own tab is open; on the top
            // and new tabs the row stays.
            if (!id || s.selectedTab_ != kTabMine) return;
            s.removeCellById(*id);
            MediaList::sharedMediaList().removeMediaFromMyList(*id);
        })));
    observers_.push_back(center.addObserver(
        kItemViewedNotification, nullptr,
        foundation::bindWeak(weak, [](auto& s, const foundation::Notification&) { ++s.videosShown_; })));
    // Saves the user's data even when the app ends without close() being called.
    observers_.push_back(center.addObserver(
        foundation::AppLifecycle::kWillTerminateNotification, nullptr,
        foundation::bindWeak(weak, [](auto& s, const foundation::Notification&) { s.saveUserData(); })));
}

void MediaPreviewViewController::saveUserData() { (void)MyMediaList::save(MyMediaList::sharedMyMediaList()); }

// A shared bound belongs to the higher bucket: 4 views give "1-5", while 5 give "5-15".
std::string MediaPreviewViewController::viewsBucket(int n) {
    if (n <= 0) return "0";
    if (n < 5) return "1-5";
    if (n < 15) return "5-15";
    if (n < 50) return "15-50";
    return ">50";
}

void MediaPreviewViewController::trimThumbnailCache() {
    const std::string folder = KxUtils::cachesPath(MediaInfoTableViewCell::kThumbFolder);
    // The cache is dropped as a whole once it exceeds the limit; a folder of exactly the limit
    // stays. With the error code, a failed removal does not throw.
    if (KxFileLib::folderSize(folder) <= kThumbCacheLimit) return;
    std::error_code ec;
    fs::remove_all(folder, ec);
}

void MediaPreviewViewController::viewDidLoad() {
    ui::View& root = *view();
    const ui::Rect b = root.bounds();
    root.setBackgroundColor(ui::Color::white());
    const std::string suffix = tablet_ ? "Ipad.png" : ".png";

    auto headerImage = ui::Image::named("mediaHeader" + suffix);
    // selectTab places the table at the same height, so the two values must change together.
    const double top = tablet_ ? 145 : 72;
    header_ = std::make_shared<ui::ImageView>(ui::Rect(0, 0, b.width(), top));
    header_->setImage(headerImage);
    if (!headerImage) header_->setBackgroundColor(ui::Color::rgb(0.12, 0.12, 0.14));
    root.addSubview(header_);

    const double inset = tablet_ ? 12 : 6;
    tabs_ = KxMediaSegmentedControl::create({inset, inset}, tablet_);
    std::weak_ptr<MediaPreviewViewController> weak =
        std::static_pointer_cast<MediaPreviewViewController>(shared_from_this());
    tabs_->addTarget(ui::ControlEvent::ValueChanged, foundation::bindWeak(weak, [](auto& s, ui::Control& c) {
                         // The cast holds because this handler is attached to tabs_ alone.
                         s.selectTab(static_cast<KxMediaSegmentedControl&>(c).selectedSegmentIndex());
                     }));
    root.addSubview(tabs_);

    auto closeImage = ui::Image::named("mediaClose" + suffix);
    // Without the image the button falls back to 30 points, or 60 on tablets. On a 320 point wide
    // phone view its left edge is then 320 - 5 - 30 = 285.
    const ui::Size closeSize = closeImage ? closeImage->size() : ui::Size{tablet_ ? 60.0 : 30.0, tablet_ ? 60.0 : 30.0};
    close_ =
        std::make_shared<ui::Button>(ui::Rect(b.width() - 5 - closeSize.width, 5, closeSize.width, closeSize.height));
    if (closeImage) close_->setImage(closeImage);
    else close_->setTitle("X");
    close_->addTarget(ui::ControlEvent::TouchUpInside,
                      foundation::bindWeak(weak, [](auto& s, ui::Control&) { s.close(); }));
    root.addSubview(close_);

    spinner_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorStyle::Gray);
    spinner_->setFrame(ui::Rect(b.width() / 2 - 18, b.height() / 2 - 18, 37, 37));
    spinner_->setHidesWhenStopped(true);
    root.addSubview(spinner_);
    // Comes last because selectTab inserts the table above header_, which must already be in the
    // view.
    selectTab(selectedTab_);
}

void MediaPreviewViewController::selectTab(int index) {
    if (index < kTabTop || index > kTabMine) return;
    selectedTab_ = index;
    // Before the view is loaded the choice is only stored; viewDidLoad opens that tab later.
    if (!isViewLoaded()) return;
    if (table_) {
        // A report press still being held on the old table must not fire after its tab is gone.
        table_->cancelSelectors();
        table_->removeFromSuperview();
    }
    ui::View& root = *view();
    const double top = tablet_ ? 145 : 72;
    const auto& lists = MediaList::sharedMediaList().mediaArray();
    // The user's own tab is read from MyMediaList directly, so it does not depend on when
    // updateListWithJson last ran.
    std::vector<MediaInfoPtr> data =
        index == kTabMine ? MyMediaList::sharedMyMediaList().myList() : lists[static_cast<size_t>(index)];
    // Stays empty when the screen is in no navigation controller; the table then selects rows
    // without pushing a preview.
    std::weak_ptr<ui::NavigationController> nav;
    if (auto* n = navigationController())
        nav = std::static_pointer_cast<ui::NavigationController>(n->shared_from_this());
    table_ = MediaListTableView::create(ui::Rect(0, top, root.bounds().width(), root.bounds().height() - top),
                                        std::move(data), nav, tablet_);
    // Directly above the header means below the tabs, the close button and the spinner, which were
    // added after it and stay visible and tappable.
    root.insertSubviewAbove(table_, header_.get());
}

void MediaPreviewViewController::removeCellById(const std::string& videoId) {
    if (table_) table_->removeCellById(videoId);
}

void MediaPreviewViewController::viewWillAppear(bool) { ui::Application::shared().setStatusBarHidden(true); }

void MediaPreviewViewController::viewDidAppear(bool animated) {
    // Only the first appearance, and only an unanimated one, arms the guard.
    if (!appeared_ && !animated) unanimatedAppearance_ = foundation::RunLoop::main().now();
    else unanimatedAppearance_.reset();
    appeared_ = true;
}

// Once the screen has been hidden, the guard no longer holds back a close.
void MediaPreviewViewController::viewDidDisappear(bool) { unanimatedAppearance_.reset(); }

void MediaPreviewViewController::close() {
    // Within kCloseGuard of a first, unanimated appearance the tap is ignored entirely: the event
    // keeps running and the delegate is not told.
    if (unanimatedAppearance_ && foundation::RunLoop::main().now() - *unanimatedAppearance_ < kCloseGuard) return;
    unanimatedAppearance_.reset();
    // Lets the next showing of the gallery request the same impression URLs again.
    MediaList::sharedMediaList().resetVideoSentImpressUrls();
    if (table_) table_->cancelSelectors();
    services::AnalyticsService::shared().endTimedEvent(kTimedEvent,
                                                       nlohmann::json{{"views", viewsBucket(videosShown_)}});
    (void)MyMediaList::sharedMyMediaList().sendData();  // unsent ratings wait for the next report
    saveUserData();
    // Told last, so the event, the ratings and the saved data are dealt with before the delegate
    // takes the screen away.
    if (auto d = delegate_.lock()) d->closeMediaView();
}
