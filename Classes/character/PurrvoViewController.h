#pragma once

// The main character screen: the animated character over the whole screen
// with the record, info, video-gallery and apps-grid buttons over it. It owns
// the voice engine's controller and runs the listen-and-repeat loop (0.1 s
// polls of the engine's flags), turns touches into taps and strokes, sends
// every animation through one entry point with its admission rule, and runs
// the idle loop (yawn first, then blinks or idle animations by the clock).
// Nothing here knows a particular character: the character's decisions are
// the virtual hook operations, which MewzieViewController fills.
//
// What the screen needs from the app (the launch URL, ad preparation) comes
// from the app context (PurrvoScreenHost), child mode from KxChildMode; the
// app context answers the touch-script runner with its touch targets while
// it is on show (PurrvoScreenTouchTargets).
//
// Threads: main thread only. The "playbackQueueStarted" notification comes
// on the audio thread; its handler only hands the date to the main loop.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/character/PurrvoPromoSurfaces.h"
#include "Classes/character/PurrvoScreenHost.h"
#include "Classes/character/SoundAnimation.h"
#include "Classes/character/TalkAnimation.h"
#include "Classes/character/TouchS.h"
#include "Classes/promo/KxMediaPromo.h"
#include "Classes/promo/VandrelNews.h"
#include "Classes/voice/AQPlayerBuffer.h"
#include "Classes/voice/AQPlayerFile.h"
#include "Classes/voice/SpeakHereController.h"
#include "Classes/ads/KxPremiumAdScreen.h"
#include "Classes/promo/NewsletterController.h"
#include "KxAds/BannerAds/KxAdView.h"
#include "KxAds/interstitial/KxInterstitialAdsController.h"
#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/Rate/KxRateThisApp.h"
#include "KxMarketing/UI/KxViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

class KxMediaGalleryViewControllerDelegate;
class KxAboutViewControllerDelegate;

class PurrvoViewController : public KxViewController,
                             public KxNewsDelegate,
                             public KxAppsGridDelegate,
                             public KxMediaPromoDelegate,
                             public KxInterstitialAdsControllerDelegate,
                             public KxAdViewDelegate,
                             public KxPremiumAdScreen,
                             public KxRateThisAppDelegate,
                             public NewsletterPresentingScreen,
                             public SoundAnimationDelegate,
                             public SpeakHereControllerDelegate,
                             public foundation::RunLoopTarget {
public:
    static constexpr int kRecordSampleRate = 11025;
    static constexpr double kPollInterval = 0.1;
    static constexpr double kTapCheckDelay = 0.2;
    static constexpr double kRestartAfterInterruption = 2.0;
    static constexpr double kResumeListeningDelay = 0.3;
    static constexpr int kMaxTouches = 50;
    static constexpr double kWubbleStartCodeInterval = 30.0;
    static constexpr int kWubbleBufferSamples = 52920;
    static constexpr const char* kNoMicrophoneMessage = "Plug in your microphone...";

    PurrvoViewController();
    ~PurrvoViewController() override;

    // --- construction and life cycle -------------------------------------------
    void viewDidLoad() override;
    void initViews();
    void initViewsAfterMic();
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void unloadView();

    // The record sample rate and the playback upsample factor, process-wide.
    void setAppRecordSampleRate();
    // Child mode (KxChildMode).
    bool isChildModeActive() const;
    bool isSingleSignOnStart() override;
    void appSettingsInit();
    void appSettingChange(const foundation::Notification& note);
    void navigationControllerDidShowMe();
    void setDidStartViaOpenURL(bool on) { didStartViaOpenURL_ = on; }
    bool didStartViaOpenURL() const { return didStartViaOpenURL_; }
    // The gallery's content is ready: the video button may show.
    void mediaGalleryReady();
    int mediaGalleryReadyCalls() const { return mediaGalleryReadyCalls_; }
    ui::InterfaceOrientation preferredInterfaceOrientationForPresentation() const override;
    virtual ui::Rect getMyAnimatedViewFrame() const;
    virtual ui::Rect getBackgroundImageFrame() const;
    virtual ui::ContentMode getAnimatedViewContentMode() const;
    virtual ui::ImagePtr getBackgroundImage() const;

    // --- hooks of the character ------------------------------------------------
    virtual void initCharacterController() {}
    virtual void loadCharacterAnimations() {}
    virtual void loadCharacterAnimationsEnd() {}
    virtual ui::ContentMode getBackgroundViewContentMode() const;
    virtual bool willInitViewsAndStartAnimations() { return true; }
    virtual void initCharacterViews() {}
    virtual void initCharacterViewsFinished() {}
    virtual void toggleCharacterControls(bool show) {}
    virtual bool canPlayCharacterAnimation(const SoundAnimationPtr& a) { return true; }
    virtual SoundAnimationPtr playCharacterAnimation(const SoundAnimationPtr& a) { return a; }
    virtual bool stopCharacterAnimation(const SoundAnimationPtr& a) { return true; }
    virtual bool shouldListenDuringAnimation(const SoundAnimationPtr& a) { return true; }
    virtual bool shouldResetIdleAnimationTimer(const SoundAnimationPtr& a) { return false; }
    virtual bool characterAnimationDidFinish(const SoundAnimationPtr& a) { return false; }
    virtual bool characterTalkDidFinish() { return true; }
    virtual bool characterWillStartListening() { return true; }
    virtual void characterCheckIfDoneRecording() {}
    virtual void playCharacterRandomAnimation(bool idleDue) {}
    virtual void processCharacterTouchWithPoint(ui::Point p) {}
    virtual void processCharacterTouchWithPoint(ui::Point p, const TouchSPtr& touch) {}
    virtual void touchesInCharacterMoved(const ui::Touch& touch, const TouchSPtr& ts, ui::Point p) {}
    virtual void touchesInCharacterEndedAfterMoved(const ui::Touch& touch, const TouchSPtr& ts, ui::Point p) {}
    virtual void pauseCharacterAnimations() {}
    virtual void resumeCharacterAnimations() {}
    virtual void startCharacterAnimationRecording() {}
    virtual void stopCharacterAnimationRecording() {}
    virtual void closeCharacterAboutBubble() {}
    virtual void applicationWillTerminate() {}
    virtual bool areMediaAndInfoButtonBelowRecAndGridButton() const { return false; }
    virtual bool canPlaceInfoButtonOnGridButtonsPlaceIfGridButtonHidden() const { return true; }
    virtual int getAppAudioUpSampleFactor() const { return 1; }
    virtual int getRecordSampleRate() const { return kRecordSampleRate; }
    virtual void handleRichMediaAdOnResumeAnimations() {}
    virtual void wubbleAppStart() {}
    virtual void updateStatus() {}
    virtual void updateGlassVisible() {}
    virtual bool shouldStopPlayingAudioAfterAnimation(const SoundAnimationPtr& a) { return true; }
    virtual bool shouldSetListeningFlag() { return true; }
    virtual bool introAnimationInProgress() const { return false; }
    virtual float getIdleAnimationDelay() const { return randomAnimationDelay_; }

    // --- listen and repeat -------------------------------------------------------
    void record() { recordAudio(true); }
    void recordAudio(bool runIdleLoop);
    void checkIfDoneRecording();
    void checkIfDonePlaying();
    void cancelRecordingLoop();
    void startRecordingLoop();
    bool playListenAnimation();
    bool playTalkAnimation();
    void signalClearSoundProcessingBuffer();
    void clearSoundProcesingBuffer() { signalClearSoundProcessingBuffer(); }
    void stopPlayingListeningAnimation() { signalClearSoundProcessingBuffer(); }
    bool isPendinglClearSoundProcessingBuffer() const;
    virtual void setShouldListenFlag(bool on);
    virtual void resumeListeningFlag();
    void stopListening(bool stop) { setShouldListenFlag(!stop); }
    void checkForListeningAnimationInteruption(const SoundAnimationPtr& next);
    void startRecordingAfterInt();
    virtual void stopPlayingAudio();
    void play();
    void pauseAnimations(bool deactivateSession);
    void pauseAnimations() { pauseAnimations(true); }
    virtual void resumeAnimations();
    void pauseForFullScreenAdDisplay();
    void processNotificationBecameActive();
    void processNotificationResignActive();
    void processNotificationWillTerminate();
    void audioInputChanged(SpeakHereController& controller) override;
    void stopPlayingAllAudioTracks();

    // --- touches -----------------------------------------------------------------
    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesMoved(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesEnded(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesCancelled(const ui::TouchSet& touches, const ui::Event& event) override;
    void checkIfHitTouch();
    TouchSPtr getTouchByUITouch(const ui::Touch* touch) const;
    void doTouchesCleanup();
    void processTouch(const ui::Touch& touch, const TouchSPtr& ts);
    void processTouchWithPoint(ui::Point p, const TouchSPtr& ts);
    void processTouchWithPoint(ui::Point p);
    void playAnimtionWithTouchS(const SoundAnimationPtr& a, const TouchSPtr& ts, ui::Point currentPos);
    bool isTouchInView(const ui::View* v, const ui::Touch& touch) const;
    static float pointDistanceSquared(ui::Point a, ui::Point b);
    // The animation the latest touch started (a tap or stroke on the
    // character, a press of one of its buttons), by its folder name, and how
    // many touches have started one on this screen. An idle animation or the
    // answer to the voice never counts, whenever it starts.
    struct TouchAnswer {
        std::uint64_t count = 0;
        std::string animation;
    };
    const TouchAnswer& lastTouchAnswer() const { return touchAnswer_; }

    // --- animation dispatch and the idle loop ------------------------------------
    void loadAnimations();
    void playAnimation(const SoundAnimationPtr& a);
    bool canPlayAnimation(const SoundAnimationPtr& a);
    bool handlesAnimationPlaySound() const override { return true; }
    void animationPlaySound(const std::string& path) override;
    void animationWillPlayFrame(SoundAnimation& a) override {}
    void animationDidFinish(SoundAnimation& a) override;
    void playbackQueueStarted(double date);
    void doAnimationSoundSyncIfAudioPlayerRunning();
    void appLoop();
    void scheduleAppLoop();
    bool appLoopIsRootAudioFileRunning() const;
    void playRandomAnimation();
    bool resetIdleAnimationTimer(bool keep);
    static std::string getAnimationStartImagePath();
    void resetAnimationStartImage();
    ui::ImagePtr createImageFromCurrentAnimatedView() const;
    // Toy codes.
    void wubbleAppStartCall();
    bool shouldPlayWubbleBeeps() const;
    void playWubbleWithAVPlayer(int code);
    void playWubbleSoundWithNumber(int code);
    virtual void checkWubbleBeepDidEnd() {}
    virtual void updateBeepLabel(int code, int status) {}
    std::shared_ptr<AQPlayerBuffer> getWubbleFile(int code) const;

    // --- controls ----------------------------------------------------------------
    void toggleControls(bool show);
    void toggleAllControls(bool show);
    void hideControls() { toggleControls(false); }
    void showControls() { toggleControls(true); }
    void updateControls() { toggleAllControls(!basicControlsHidden_); }
    void positionRecordAndAboutButton();
    void createMediaView();
    bool isGridButtonHidden(bool childMode) const;
    void animatedButtonFlipFromFile(const std::string& imageName, ui::Button& button, const std::string& animID);

    // --- what later work completes (recording, ads, news, info, gallery) ----------
    // Each is the least behaviour that keeps the screen whole.
    virtual bool showMicPopupDialogIfNeeded();
    // --- recording control (PurrvoViewControllerRecording.cpp) ---------------------
    // The record button's action; nothing while the replay animation plays.
    virtual void toggleRecording();
    virtual bool isSessionRecording() const;
    void startAnimationRecording();
    void stopAnimationRecording() { stopAnimationRecording(true); }
    void stopAnimationRecording(bool openSharing) { stopAnimationRecording(openSharing, true); }
    // The character opens the sharing screen after the base when openSharing.
    virtual void stopAnimationRecording(bool openSharing, bool stopAudio);
    void stopRecording();
    void stopRecAndPauseAnimations();
    void animationRecordingLoop();
    void processBufferedAnimationRecording(const SoundAnimationPtr& a);
    int handleAnimationRecordingExtraImages();
    void setRecButtonImage(const std::string& imageName, bool animated);
    void animateRecButtonImage();
    void stopRecButtonAnimation();
    void showCountDown();
    virtual void resetCountDown();
    bool isCountDownPlateVisible() const;
    bool hasRecordTimer() const;
    int recButtonAnimImageIndex() const { return recButtonAnimImageIndex_; }
    virtual void showAbout();
    virtual void closeAboutBubble();
    virtual void showInitialChildModeAlert();

    // --- info button, child-mode question, parental gate, microphone prompts ------
    // (PurrvoViewControllerChildMode.cpp)
    static constexpr int kChildModeAlertTag = 34;
    static constexpr const char* kDidAskForChildModeKey = "kx_did_ask_for_child_mode";
    static constexpr const char* kRecPermPromptKey = "recPermPrompt";
    void showVandrelAbout();
    void closeVandrelAbout() { closeVandrelAbout(nullptr); }
    virtual void closeVandrelAbout(std::function<void()> completion);
    void showAboutChildModeBubble();
    void logChildModeAnalyticsEventSwitch(const std::string& value);
    void showInfoInstructionAlert();
    void childModeDialogAnswered(int tag, int index);
    void childModeSelectedWithIndex(int index);
    void showParentalGate();
    void gateWaySuccess();
    void gateWayFailiure();
    virtual void childModeSelected() {}
    virtual void childModeNotSelected() {}
    void showMicPopupDialogFirstStart() { showMicPopupDialog(true); }
    void showMicPopupDialogWarning() { showMicPopupDialog(false); }
    void showMicPopupDialog(bool firstStart);
    void micPopupButtonPressed();
    void requestRecordPermissionFirstStartDone(bool granted);
    void requestRecordPermissionNotFirstStartDone(bool granted);
    void closeMicPopup();
    void closeMicFixView();
    // The open prompts (none when closed).
    ui::View* childModeBubbleBlockingButton() const;
    bool wasChildModeActive() const;
    ui::View* childModeAlert() const;
    ui::View* gw() const;
    ui::View* micPopup() const;
    int micPopupState() const;
    bool isShowingMicPopup() const;

    // --- ads: banner, interstitial, premium (PurrvoViewControllerAds.cpp) ------------
    virtual void initAds();
    // None: the banner falls back to its own networks.
    void initAdsWithProviders(const std::optional<nlohmann::json>& providers);
    // The grid's banner list ("adam" left out until the child-mode question
    // was asked); none while the grid has no list.
    std::optional<nlohmann::json> getAdProvidersList() const;
    void refreshAdProvidersFromGrid();
    std::optional<nlohmann::json> getAllDevelAdProviders() const { return std::nullopt; }
    void removeAds();
    void showAds(bool show);
    virtual void setAdParentViewVisible(bool visible);
    void updateBannerAdVisibility();
    void repositionTheBannerAd();
    bool childModeAdsEnabled() const;
    bool adsChildDirected() const;
    bool isAdAppLinkAllowed(const std::string& url) const;
    // Stores now as the interstitial's last showing (through the app).
    void resetFullScreenAdClocksForHost();
    void prepareForKxAdWillPresentModalView(bool hideBanner);
    void resumeAfterKxAdDidDismissModalView(bool showBanner);
    bool displayInterstitalAdCheck();
    bool displayInterstitalAd(const std::shared_ptr<ui::ViewController>& parent,
                              std::weak_ptr<KxInterstitialAdsControllerDelegate> delegate);
    // Interstitials after a closed screen: over this screen, with it as delegate.
    bool displayInterstitalAdOverScreen();
    bool displayInterstitalAdOverScreenIfReady();
    bool displayRichMediaAdForPosition(const std::string& position);
    virtual bool showPremiumAd(const std::string& position);
    virtual bool showFloaterAd(const std::string& position);
    virtual void closeRichMediaAdIfNotExpanded();
    void KxPremiumAdManagerAdModalWillShow();
    void KxPremiumAdManagerAdModalDismissed();
    void KxPremiumAdManagerAdRemoved();
    const KxAdView::Ptr& bannerAd() const { return bannerAd_; }
    bool shouldShowBannerAd() const { return shouldShowBannerAd_; }
    bool didLoadBannerAd() const { return didLoadBannerAd_; }
    void setDidPostponeInitViewsSkipAdam(bool on) { didPostponeInitViewsSkipAdam_ = on; }
    // KxAdViewDelegate
    void KxAdWillAppear(KxAdView& view) override;
    void KxAdDidLoad(KxAdView& view) override;
    void KxAdWillPresentModalView(KxAdView& view) override;
    void KxAdDidDismissModalView(KxAdView& view) override;
    std::optional<nlohmann::json> KxAdDefaultImageNames(KxAdView& view) override;
    void KxAdClickWithAppLink(const std::string& url, KxAdView& view) override;
    std::optional<nlohmann::json> KxAdRequestParameters(KxAdView& view) override;
    std::optional<bool> KxAdIsChildDirected(KxAdView& view) override;
    std::optional<bool> KxAdShouldShowAdLabel(KxAdView& view) override;
    // KxInterstitialAdsControllerDelegate
    void pauseForKxInterstitialAdDisplay() override;
    void resumeAfterKxInterstitialAdDisplay() override;
    std::optional<bool> KxInterstitialIsChildDirected() override { return adsChildDirected(); }
    // KxPremiumAdScreen
    void KxPremiumAdManagerWillShowAd(bool isFloater) override;

    // --- info screen and the gallery's and info screen's answers
    // (PurrvoViewControllerGallery.cpp) ---
    // The gallery on its list, or on a gallery video ("kxdororuvoapp://video/...").
    void showMediaOnMusicVideoId(const std::optional<std::string>& musicVideoId);
    // The info screen over this screen, optionally on one of its items.
    void showInfoScreen(const std::optional<std::string>& itemId);
    void closeInfoScreen(std::function<void()> completion);
    // The screens of the moment (none when closed).
    ui::ViewController* mediaGalleryScreen() const;
    ui::ViewController* infoScreen() const;
    // The answerers the gallery and the info screen talk to: they hold this
    // screen weakly.
    std::shared_ptr<KxMediaGalleryViewControllerDelegate> galleryDelegate();
    std::shared_ptr<KxAboutViewControllerDelegate> aboutDelegate();

    // --- accessors ------------------------------------------------------------------
    const ui::ImageViewPtr& myAnimatedView() const { return myAnimatedView_; }
    ui::ImageView* animatedView() const { return myAnimatedView_.get(); }
    const std::shared_ptr<TalkAnimation>& talkAnimation() const { return talkAnimation_; }
    const SoundAnimationPtr& listeningAnim() const { return listeningAnim_; }
    const SoundAnimationPtr& recAnimation() const { return recAnimation_; }
    const SoundAnimationPtr& currAnimation() const { return currAnimation_; }
    const std::vector<SoundAnimationPtr>& animations() const { return animations_; }
    SpeakHereController* audioController() const { return audioController_.get(); }
    bool shouldListenFlag() const { return shouldListenFlag_; }
    bool animationsPaused() const { return animationsPaused_; }
    bool basicControlsHidden() const { return basicControlsHidden_; }
    bool violenceEnabled() const { return violenceEnabled_; }
    bool mediaPreviewEnabled() const { return mediaPreviewEnabled_; }
    bool wasShownByNavigationController() const { return wasShownByNavigationController_; }
    bool isViewControllerVisible() const { return isViewControllerVisible_; }
    bool audioRecordingDisabled() const { return audioRecordingDisabled_; }
    void setAudioRecordingDisabled(bool v) { audioRecordingDisabled_ = v; }
    bool inInitialChildModeScene() const { return inInitialChildModeScene_; }
    void setInInitialChildModeScene(bool v) { inInitialChildModeScene_ = v; }
    const std::vector<TouchSPtr>& touchesArray() const { return touchesArray_; }
    double idleAnimTime() const { return idleAnimTime_; }
    int idleNextInterval() const { return idleNextInterval_; }
    int wubbleCurrentSoundNumber() const { return wubbleCurrentSoundNumber_; }
    ui::Button* recordVideoButton() const { return recordVideoButton_.get(); }
    ui::Button* aboutButton() const { return aboutButton_.get(); }
    ui::Button* btnGrid() const { return btnGrid_.get(); }
    ui::Button* btnMedia() const { return btnMedia_.get(); }
    ui::Label* countDownLabel() const { return countDownLabel_.get(); }
    ui::ImageView* countDownPlate() const { return countDownPlate_.get(); }
    int resetCountDownPosHide() const { return resetCountDownPosHide_; }
    int resetCountDownPosShow() const { return resetCountDownPosShow_; }
    ui::ImageView* backgroundImage() const { return backgroundImage_.get(); }
    bool isRichMediaAdDisplayed() const { return isRichMediaAdDisplayed_; }
    void setIsRichMediaAdDisplayed(bool v) { isRichMediaAdDisplayed_ = v; }
    const std::string& lastRichMediaAdPos() const { return lastRichMediaAdPos_; }
    void setLastRichMediaAdPos(const std::string& p) { lastRichMediaAdPos_ = p; }
    // How often the "Plug in your microphone..." alert was shown.
    int noMicrophoneAlerts() const { return noMicrophoneAlerts_; }

    // The screen's named touch targets ("record", "info", ...); the character
    // adds its own in touchTargetPoint().
    virtual std::optional<ui::Point> touchTargetPoint(const std::string& name) const;
    // Whether the screen answers for its touch targets: from its views being
    // loaded or its appearance until it disappears.
    bool touchTargetsOnShow() const { return touchTargetsOnShow_; }

    // What the screen asks of the app: the app context's host, else the
    // screen's own default (an ordinary launch, nothing else).
    PurrvoScreenHost& host();
    const PurrvoScreenHost& host() const;

protected:
    // A shared pointer to this screen as one of its interfaces.
    template <class I>
    std::shared_ptr<I> selfAs() {
        auto self = std::dynamic_pointer_cast<PurrvoViewController>(shared_from_this());
        return std::shared_ptr<I>(self, static_cast<I*>(this));
    }
    static bool isTablet();
    static bool isTallPhone();
    // The centre of a shown view in window coordinates, if it is on show.
    static std::optional<ui::Point> centreIfShown(const ui::View* v);
    void provideTouchTargets();
    void withdrawTouchTargets();
    // While one lives, an animation that starts answers a touch: held by the
    // handlers of the screen's touches and of the character's buttons.
    class AnsweringTouch {
    public:
        explicit AnsweringTouch(PurrvoViewController& screen) : screen_(screen) { ++screen_.answeringTouches_; }
        ~AnsweringTouch() { --screen_.answeringTouches_; }
        AnsweringTouch(const AnsweringTouch&) = delete;
        AnsweringTouch& operator=(const AnsweringTouch&) = delete;

    private:
        PurrvoViewController& screen_;
    };

    std::vector<SoundAnimationPtr> animations_;
    bool animationsLoaded_ = false;
    std::shared_ptr<TalkAnimation> talkAnimation_;
    SoundAnimationPtr recAnimation_;
    SoundAnimationPtr currAnimation_;
    SoundAnimationPtr listeningAnim_;
    std::shared_ptr<AQPlayerFile> rootSoundFile_;
    bool violenceEnabled_ = true;
    bool mediaPreviewEnabled_ = true;
    bool isRichMediaAdDisplayed_ = false;
    std::string lastRichMediaAdPos_;
    std::unique_ptr<SpeakHereController> audioController_;

private:
    void observeNotifications();
    void showNoMicrophoneAlert();

    bool startWithNoNewsOrGrid_ = false;
    ui::ImageViewPtr backgroundImage_;
    ui::ImageViewPtr myAnimatedView_;
    std::shared_ptr<ui::Button> btnGrid_;
    float randomAnimationDelay_ = 1.0f;
    int randomAnimationDelayAddedTime_ = 10;
    int randomAnimationDelayVariableTime_ = 15;
    bool basicControlsHidden_ = false;
    bool wasShownByNavigationController_ = false;
    std::shared_ptr<ui::Button> btnMedia_;
    double idleAnimTime_ = 0;
    int idleNextInterval_ = 0;
    bool animationsPaused_ = true;
    bool animationsPausedBeforeSleep_ = false;
    bool didAppResignActive_ = false;
    bool shouldListenFlag_ = false;
    std::shared_ptr<ui::Button> aboutButton_;
    std::shared_ptr<ui::Button> recordVideoButton_;
    std::shared_ptr<ui::Label> countDownLabel_;
    std::vector<ui::ImagePtr> recButtonAnimImages_;
    double lastTouchStartTime_ = 0;
    std::uint64_t tapChecksArmed_ = 0;
    int answeringTouches_ = 0;
    TouchAnswer touchAnswer_;
    std::vector<TouchSPtr> touchesArray_;
    bool isViewControllerVisible_ = false;
    ui::ImageViewPtr countDownPlate_;
    int resetCountDownPosHide_ = 0;
    int resetCountDownPosShow_ = 0;
    int recButtonAnimImageIndex_ = -1;
    foundation::RunLoop::TimerId recTimer_ = 0;
    double wubbleLastInitTime_ = 0;
    int wubbleCurrentSoundNumber_ = -1;
    std::shared_ptr<AQPlayerBuffer> wubbleSoundFile_;
    bool wubbleDidCallAppStart_ = false;
    bool inInitialChildModeScene_ = false;
    bool audioRecordingDisabled_ = false;
    bool didStartViaOpenURL_ = false;
    int mediaGalleryReadyCalls_ = 0;
    int noMicrophoneAlerts_ = 0;
    std::vector<foundation::ObserverToken> observers_;
    bool touchTargetsOnShow_ = false;
    PurrvoScreenHost ownHost_;
    // The prompts' state and their delegates (PurrvoViewControllerChildMode.cpp).
    struct Prompts;
    Prompts& prompts() const;
    mutable std::shared_ptr<Prompts> prompts_;

    // --- news, apps grid and video gallery (PurrvoViewControllerNews.cpp) --------------
public:
    static constexpr const char* kBadgeKey = "video_gallery_badge";
    static constexpr const char* kBadgeTimestampKey = "video_gallery_badge_timestamp";
    static constexpr const char* kBadgeTimestampShownKey = "video_gallery_badge_timestamp_shown";
    static constexpr double kOpenAppUrlDelay = 0.01;
    static constexpr double kOpenAppUrlRetryDelay = 1.0;
    static constexpr double kUpdateBannerDelay = 0.2;
    // News (KxNewsDelegate).
    virtual void VandrelNewsNewSplashScreenReady() override;
    bool respondsToVandrelNewsDidClose() const override { return true; }
    void VandrelNewsDidClose() override;
    virtual void VandrelNewsWillShow() {}
    bool didReceivePushNotification() override { return false; }
    void appNewsDidPreventLinkOpenWithUrl(const std::string& url, KxHTMLNewsViewController& screen) override;
    std::optional<bool> openNewsLinkInApp(const std::string& url) override;
    void didCloseNewsAlert() override { resumeAnimations(); }
    void didCloseNewsletterSubscription() override { resumeAnimations(); }
    void userFinishedRatingApp() override { resumeAnimations(); }
    bool showNewsletterOrNewsAlert(bool newsletter, bool rate);
    bool showNewsletterOrNewsAlert(bool newsletter) { return showNewsletterOrNewsAlert(newsletter, false); }
    virtual bool showNewsletterOrNewsAlert() { return showNewsletterOrNewsAlert(true); }
    // In-app links of the app's own scheme: only KxAppUrlUtils' host "info".
    virtual bool isValidAppUrl(const std::string& url) const;
    bool canPresentNewModalView() const;
    virtual void openAppUrlWithDelay(const std::string& url);
    bool openAppUrl(const std::string& url);
    // Apps grid (KxAppsGridDelegate).
    void showGrid();
    void showAppsGrid();
    void cancelPendingGridAnimation();
    bool respondsToAppGridDidClose() const override { return true; }
    void appGridDidClose() override;
    bool respondsToAppGridDidFailToLoad() const override { return true; }
    // "Sorry, the page cannot be loaded." over this screen, once: a page
    // that failed while it was on its way in or up closes by itself, and
    // the message waits until it has gone (appGridDidClose), so that it is
    // not shown under the page, covered and shown again.
    void appGridDidFailToLoad(KxHTMLAppsGridViewController& grid) override;
    bool respondsToAppGridDidPreventLinkOpen() const override { return true; }
    void appGridDidPreventLinkOpenWithUrl(const std::string& url, KxHTMLAppsGridViewController& grid) override;
    virtual void gridHasBeenLoaded();
    bool respondsToGridIconIsAvailable() const override { return true; }
    void gridIconIsAvailable() override;
    virtual void setGridButton();
    virtual void showGridButton() { showGridButton(true); }
    void showGridButton(bool show);
    // Update banner: vetoed by the character's switch and by the microphone
    // and age popups.
    virtual void showUpdateBanner();
    virtual void closeUpdateBanner();
    virtual bool isUpdateBannerDisabledForCharacter() const { return false; }
    virtual bool isMicPopupInProgress() const { return isShowingMicPopup(); }
    virtual bool isAgePopupShowing() const { return false; }
    virtual bool hasBannerAd() const { return bannerAd_ && didLoadBannerAd_; }
    // Video gallery.
    virtual void showMedia();
    void showMedia(bool show) { showMedia(show, std::nullopt); }
    void showMedia(bool show, const std::optional<std::string>& musicVideoId);
    virtual void willShowMediaPreview(bool show) {}
    virtual void didShowMediaPreview(bool show) {}
    void dissmissMediaGallery();
    virtual void closeMediaView() { closeMediaViewWithAnimation(true); }
    void closeMediaViewWithAnimation(bool animated);
    bool canShowMediaPreview() const;
    virtual void showBtnMediaPreview(bool show);
    void addVideoGalleryBadge();
    ui::View* vgBadge() const { return vgBadge_.get(); }
    ui::ViewController* mediaView() const { return mediaView_.get(); }
    // The badge's time stamps, as signed 64-bit numbers (a text counts by its
    // leading integer; anything else is 0); none when the key is missing.
    static std::optional<std::int64_t> badgeTimestamp(const std::string& key);
    PurrvoPromoSurfaces& promoSurfaces() const;
    // --- badges and the news alert's answer, shared with the promo video button ---
    static constexpr int kNewsAlertTag = 36;
    // The text badge at a button's top right (the gallery's and the promo
    // video's); none for an empty text.
    static std::shared_ptr<ui::View> makeButtonBadge(const std::string& text, const ui::View& button);

protected:
    void observeNewsNotifications();
    std::shared_ptr<ui::View> vgBadge_;
    std::shared_ptr<ui::ViewController> mediaView_;
    foundation::ObserverToken gridLoadedObserver_;
    // A grid or shop page failed and its message waits for the page to go.
    bool gridFailureMessagePending_ = false;
    // Ads (PurrvoViewControllerAds.cpp).
    KxAdView::Ptr bannerAd_;
    bool shouldShowBannerAd_ = false;
    bool didLoadBannerAd_ = false;
    bool didPostponeInitViewsSkipAdam_ = false;
    std::vector<foundation::ObserverToken> adObservers_;
};
