#pragma once

// The promo music video, full screen over the character screen: the video
// aspect fit with no controls, a close button (ignored in the first second),
// and, online and outside child mode, a "Watch Full Video" button and a buy
// button. When playback stops a half-transparent backdrop and a replay
// button cover the video; touching replay plays again. The record to play
// comes from the promo state, falling back to the video among the app's
// resources offline or for a gallery video. Main thread.
#include <memory>
#include <string>

#include "Classes/promo/KxMediaPromoInfo.h"
#include "KxMarketing/UI/KxViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/MoviePlayer.h"
#include "platform/ui/Button.h"

class KxMoviePlayerDelegate {
public:
    virtual ~KxMoviePlayerDelegate() = default;
    virtual void closeMovie() {}
};

class KxMoviePlayerViewController : public KxViewController {
public:
    static constexpr const char* kAnalyticsEvent = "MusicVideo";
    static constexpr const char* kFullVersionTitle = "Watch Full Video";
    static constexpr double kCloseGuard = 1.0;

    // The promo's current record when there is one, the device is online and
    // it is no gallery video; else a record of the bundled video.
    static KxMediaPromoInfo::Ptr getCurrentMediaInfo();
    static std::shared_ptr<KxMoviePlayerViewController> initWithDelegate(std::weak_ptr<KxMoviePlayerDelegate> delegate);

    explicit KxMoviePlayerViewController(std::weak_ptr<KxMoviePlayerDelegate> delegate);
    ~KxMoviePlayerViewController() override;

    void openLinkOutsideOfApp();
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void positionButtonsToLanscape(ui::InterfaceOrientation orientation);
    void willRotateToInterfaceOrientation(ui::InterfaceOrientation orientation, double duration);
    void playbackFinished();
    void moviePlayerPlaybackStateChanged();
    void replay();
    void closeSelf();
    void fullVersion();
    void buy();
    void processNotificationResignActive();
    void logShareEvent(const std::string& action);

    bool shouldAutorotate() const override { return true; }
    unsigned supportedInterfaceOrientations() const override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) const override;

    // --- fields ---
    const KxMediaPromoInfo::Ptr& currentMedia() const { return currentMedia_; }
    media::MoviePlayer* player() const { return player_.get(); }
    ui::Button* stopBtn() const { return stopBtn_.get(); }
    ui::Button* btnReplay() const { return btnReplay_.get(); }
    ui::Button* buyFullBtn() const { return buyFullBtn_.get(); }
    ui::Button* buyBtn() const { return buyBtn_.get(); }
    ui::View* backReplay() const { return backReplay_.get(); }
    double viewShowTime() const { return viewShowTime_; }

private:
    static bool isOnline();
    std::shared_ptr<KxMoviePlayerViewController> self();

    std::weak_ptr<KxMoviePlayerDelegate> delegate_;
    KxMediaPromoInfo::Ptr currentMedia_;
    std::unique_ptr<media::MoviePlayer> player_;
    std::shared_ptr<ui::Button> stopBtn_;
    std::shared_ptr<ui::Button> btnReplay_;
    std::shared_ptr<ui::Button> buyFullBtn_;
    std::shared_ptr<ui::Button> buyBtn_;
    std::shared_ptr<ui::View> backReplay_;
    double viewShowTime_ = 0;
    bool closing_ = false;
    foundation::ObserverToken finishedToken_, resignToken_, stateToken_, rotateToken_;
};
