#pragma once

// One video of the older gallery's lists: its thumbnail (cached in Caches
// "YoutubeThumbPreview" under the SHA-1 of its URL), title, description,
// author, duration, views and like ratio; when selected, the rating and
// report buttons and the video's promo question. The report button must be
// held 3 s. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "Classes/recording/gallery/MediaInfo.h"
#include "Classes/recording/gallery/VerticallyAlignedLabel.h"
#include "KxMarketing/Net/KxAsyncHttpRequest.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TableView.h"

class MediaInfoTableViewCell : public ui::TableViewCell, public foundation::RunLoopTarget {
public:
    static constexpr const char* kThumbFolder = "YoutubeThumbPreview";
    static constexpr const char* kUnaccessibleNotification = "mediaUnaccesible";
    static constexpr const char* kFlaggedNotification = "mediaFlaggedAdInapropriate";
    static constexpr const char* kThumbedDownNotification = "mediaThumbedDown";
    static constexpr const char* kFlagsEvent = "VideoGalleryFlags";
    static constexpr double kReportHold = 3.0;
    static constexpr const char* kHoldText = "Hold the button for 3 seconds to report this video as inappropriate.";
    static constexpr const char* kReportQuestion = "Do you want to report this video as inappropriate?";
    enum ButtonTag { kTagUp = 1, kTagDown = 2, kTagReport = 5 };

    MediaInfoTableViewCell(const std::string& reuseIdentifier, bool tablet);
    ~MediaInfoTableViewCell() override;

    void populateCellWithMedia(const MediaInfoPtr& media);
    // Shows or removes the rating buttons and the promo question.
    void showButtons();
    void removeButtons();
    void cancelSelectors();
    void setSelected(bool on, bool animated = false) override;

    // The rating buttons' actions.
    void thumbUp();
    void thumbDown();
    void reportPressed();
    void reportReleased();
    void reportHeld();

    void sendAsyncImpressionRequest(const MediaInfo& media);
    void sendAsyncClickRequest(const MediaInfo& media);
    // The first view of exactly the button class in a depth-first walk.
    static ui::Button* findButtonInView(ui::View& view);

    // --- texts ---
    static std::string durationText(int seconds);
    static std::string viewsText(int views);
    static std::optional<std::string> likeRatioText(int up, int down);
    // The cache file of a thumbnail URL: the SHA-1 of the URL in the cache folder.
    static std::string thumbnailPath(const std::string& thumbnailUrl);

    const MediaInfoPtr& mediaInfo() const { return mediaInfo_; }
    ui::ImageView* thumbnailView() const { return thumb_.get(); }
    ui::Label* titleLabel() const { return title_.get(); }
    ui::Button* likeButton() const { return like_.get(); }
    ui::Button* unlikeButton() const { return unlike_.get(); }
    ui::Button* flagButton() const { return flag_.get(); }
    ui::View* promoView() const { return promo_.get(); }
    bool isReportPressPending() const { return reportPressTime_.has_value(); }

private:
    std::shared_ptr<MediaInfoTableViewCell> self() {
        return std::static_pointer_cast<MediaInfoTableViewCell>(shared_from_this());
    }
    void showThumbnail();
    void refresh();
    void showRatio();
    void fetch(const std::string& url);
    std::shared_ptr<ui::Button> ratingButton(const std::string& name, int tag, double x);

    bool tablet_;
    MediaInfoPtr mediaInfo_;
    std::shared_ptr<ui::ImageView> thumb_, ratioIcon_;
    std::shared_ptr<VerticallyAlignedLabel> title_, description_;
    std::shared_ptr<ui::Label> author_, duration_, views_, ratio_;
    std::shared_ptr<ui::Button> like_, unlike_, flag_;
    std::shared_ptr<ui::View> promo_;
    std::shared_ptr<ui::View> selectedBackground_;
    std::shared_ptr<ui::ActivityIndicatorView> spinner_;
    std::shared_ptr<KxAsyncHttpRequest> thumbRequest_;
    std::shared_ptr<ui::AlertViewDelegate> alertAnswers_;
    foundation::ObserverToken thumbedObserver_;
    std::optional<double> reportPressTime_;
    bool autostart_ = false;
    bool promoShown_ = false;
};
