#pragma once

// The older in-app video gallery: three tabs (top, new and the user's own
// videos) over a list of videos, a header and a close button. Opening it
// starts the "VideoGallery" timed event and sends pending ratings; closing
// ends the event with the number of videos shown, sends the ratings again
// and saves the user's list. Rows leave the list when their video is
// reported, unreachable, or (on the user's tab) rated down. Nothing in the
// app opens it. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/recording/gallery/KxMediaSegmentedControl.h"
#include "Classes/recording/gallery/MediaListTableView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

class MediaPreviewViewControllerDelegate {
public:
    virtual ~MediaPreviewViewControllerDelegate() = default;
    virtual void closeMediaView() {}
};

class MediaPreviewViewController : public ui::ViewController {
public:
    static constexpr const char* kTimedEvent = "VideoGallery";
    static constexpr const char* kItemViewedNotification = "itemViewed";
    static constexpr std::uint64_t kThumbCacheLimit = 10485760;
    static constexpr double kCloseGuard = 3.0;
    enum Tab { kTabTop = 0, kTabNew = 1, kTabMine = 2 };

    // The screen, usually the root of a navigation controller (the preview
    // screen is pushed on it).
    static std::shared_ptr<MediaPreviewViewController> initWithDelegate(
        std::weak_ptr<MediaPreviewViewControllerDelegate> delegate);
    ~MediaPreviewViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    ui::InterfaceOrientation preferredInterfaceOrientationForPresentation() const override {
        return ui::InterfaceOrientation::Portrait;
    }

    void close();
    // Shows the list of the tab.
    void selectTab(int index);
    void removeCellById(const std::string& videoId);

    // "0", "1-5", "5-15", "15-50" or ">50" videos shown.
    static std::string viewsBucket(int shown);
    // Empties the thumbnail cache when it holds more than kThumbCacheLimit bytes.
    static void trimThumbnailCache();

    MediaListTableView* tableView() const { return table_.get(); }
    KxMediaSegmentedControl* tabs() const { return tabs_.get(); }
    ui::Button* closeButton() const { return close_.get(); }
    int videosShown() const { return videosShown_; }

private:
    MediaPreviewViewController() = default;
    void observe();
    void saveUserData();

    std::weak_ptr<MediaPreviewViewControllerDelegate> delegate_;
    std::shared_ptr<KxMediaSegmentedControl> tabs_;
    std::shared_ptr<MediaListTableView> table_;
    std::shared_ptr<ui::ImageView> header_;
    std::shared_ptr<ui::Button> close_;
    std::shared_ptr<ui::ActivityIndicatorView> spinner_;
    std::vector<foundation::ObserverToken> observers_;
    bool tablet_ = false;
    int selectedTab_ = kTabTop;
    int videosShown_ = 0;
    // Set when the screen first appeared without animation: close is
    // ignored until kCloseGuard seconds after that time.
    std::optional<double> unanimatedAppearance_;
    bool appeared_ = false;
};
