#pragma once

// The screen of a video news item: an MPEG-4 video that loops full screen
// without controls; a touch on it opens the item's action link (the HTML
// news screen's link handling: redirects, store sheet, the app's own links)
// and a close button shows after a second. The news manager creates it,
// lets it download the video into Caches ("kxvnt" while partial, resumed by
// a byte range; "kxvn" when complete, named by the SHA-1 of the video URL)
// and presents it once it is ready. The video fills the screen on every
// device. A file the player cannot open is not ready: the load fails and the
// file goes. Main thread.
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "KxMarketing/News/KxHTMLNewsViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/MoviePlayer.h"
#include "platform/ui/Button.h"

class KxAsyncHttpRequest;

class KxVideoNewsViewController : public KxHTMLNewsViewController {
public:
    static constexpr const char* kTempFolder = "kxvnt";
    static constexpr const char* kVideoFolder = "kxvn";
    static constexpr double kReadyReportDelay = 0.01;

    explicit KxVideoNewsViewController(KxNewsItem::Ptr item);
    ~KxVideoNewsViewController() override;
    static std::shared_ptr<KxVideoNewsViewController> initWithNewsItem(KxNewsItem::Ptr item);

    // --- files ---
    static std::string getTempDLDir();
    static std::string getCacheDLDir();
    std::string getTempDlPath() const;
    std::string getVideoDlPath() const;
    static void deleteDLCache();
    static void deleteTempDLCache();
    static void deleteAllCaches();

    // --- loading ---
    // The complete file when there is one, else the download.
    void loadVideoNews();
    void cacheVideo();
    void loadVideoFromLocalFile(const std::string& path);
    void cancelLoading();
    bool isReadyToDisplay() const { return isReadyToDisplay_; }
    const KxNewsItem::Ptr& videoNews() const { return newsItem(); }
    bool isLoading() const { return dlRequest_ != nullptr; }

    // --- screen ---
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void updateControls();
    void videoClicked();
    void closeView() override;
    nlohmann::json closeTrackerParams() const override;
    // The store sheet is dismissed, then this screen closes too.
    void productViewControllerDidFinish(services::StoreProductSheet& sheet) override;

    media::MoviePlayer* videoPlayer() const { return videoPlayer_.get(); }
    ui::Button* btnClick() const { return btnClick_.get(); }
    ui::Button* videoCloseButton() const { return btnClose_.get(); }

protected:
    bool showCloseButton() const override { return false; }
    bool isPlainNewsScreen() const override { return false; }
    void rememberNewsShown() override;
    void didCloseDialogForHTMLNewsView() override;

private:
    void gotCachedVideo(KxAsyncHttpRequest& request);
    void didFailToLoadVideoNews();
    void impTracker();
    std::shared_ptr<KxVideoNewsViewController> videoSelf();

    std::unique_ptr<media::MoviePlayer> videoPlayer_;
    std::shared_ptr<ui::Button> btnClick_;
    std::shared_ptr<ui::Button> btnClose_;
    std::shared_ptr<KxAsyncHttpRequest> dlRequest_;
    bool isReadyToDisplay_ = false;
    double newsDidAppearTs1970_ = 0;
    foundation::ObserverToken resignToken_, activeToken_;
};
