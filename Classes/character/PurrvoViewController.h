#pragma once

// The main character screen. For now it shows the character's rest frame
// (the first frame of the talk animation) over the whole screen and answers
// the application delegate's calls; listening, touches and animations come
// with the screen's own work. Main thread only.

#include <memory>
#include <string>

#include "Classes/promo/KxMediaPromo.h"
#include "Classes/promo/VandrelNews.h"
#include "KxAds/interstitial/KxInterstitialAdsController.h"
#include "KxMarketing/UI/KxViewController.h"
#include "platform/ui/ImageView.h"

class PurrvoViewController : public KxViewController,
                             public KxNewsDelegate,
                             public KxMediaPromoDelegate,
                             public KxInterstitialAdsControllerDelegate {
public:
    static constexpr int kRecordSampleRate = 11025;

    // The record sample rate and the playback upsample factor, process-wide.
    void setAppRecordSampleRate();
    virtual int playbackUpsampleFactor() const { return 1; }

    void setDidStartViaOpenURL(bool on) { didStartViaOpenURL_ = on; }
    bool didStartViaOpenURL() const { return didStartViaOpenURL_; }
    void mediaGalleryReady() { ++mediaGalleryReadyCalls_; }
    int mediaGalleryReadyCalls() const { return mediaGalleryReadyCalls_; }
    void navigationControllerDidShowMe() {}

    // The frame the screen shows while no animation plays.
    static std::string getAnimationStartImagePath();
    void resetAnimationStartImage();
    ui::ImageView* animatedView() const { return animatedView_.get(); }

    void viewDidLoad() override;

private:
    std::shared_ptr<ui::ImageView> animatedView_;
    bool didStartViaOpenURL_ = false;
    int mediaGalleryReadyCalls_ = 0;
};
