#pragma once

// Zibbo's character screen: the character's table of animations over the
// frame folders, the violence substitution and the slap counter, the touch
// zones (head, stomach, legs, glass, tail) laid on where our artwork draws
// them (the resources' touch-zone file), the two sets of action buttons that
// alternate from one app start to the next, purring on strokes, the
// animation sounds mixed into the player and the toy cues per frame.
// Main thread only.

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "Classes/character/PunchAnimation.h"
#include "Classes/character/PurrvoViewController.h"
#include "Classes/promo/KxMoviePlayerViewController.h"
#include "platform/foundation/ErrorOr.h"
#include "KxMarketing/UI/KxPopupDialog.h"

class KxParentalGateViewBlockHelper;

class MewzieViewController : public PurrvoViewController, public KxMoviePlayerDelegate {
public:
    static constexpr int kPlaybackUpsampleFactor = 4;
    static constexpr const char* kTouchZonesFile = "ZibboTouchZones.json";
    static constexpr const char* kErrorDomain = "zibbo.character";
    enum ErrorCode : long { kBadTouchZones = 1 };
    static constexpr const char* kLastShowedButtonsKey = "lastShowedButtons";
    static constexpr int kHeadFrameMarker = 18;
    static constexpr int kHeadFallFirstFrame = 11;
    static constexpr int kHeadFallLastFrame = 70;
    static constexpr int kHeadGetUpFrame = 38;

    enum Zone { ZoneHead, ZoneStomach, ZoneLeftLeg, ZoneRightLeg, ZoneGlass, ZoneTail, ZoneCount };

    MewzieViewController();
    ~MewzieViewController() override;

    // The zones of the resting character in points of the screen, per device
    // family, as the resources' touch-zone file gives them (before the
    // adjustment for 568-point screens). None when the file is missing or
    // broken, with the reason.
    struct ZoneFrames {
        ui::Rect head, stomach, leftLeg, rightLeg, tail;
    };
    static foundation::ErrorOr<ZoneFrames> readTouchZones();

    void viewDidLoad() override;
    int getAppAudioUpSampleFactor() const override { return kPlaybackUpsampleFactor; }

    // Hooks of the screen.
    void loadCharacterAnimations() override;
    ui::ContentMode getBackgroundViewContentMode() const override { return ui::ContentMode::ScaleAspectFill; }
    bool shouldResetIdleAnimationTimer(const SoundAnimationPtr& a) override { return a != animBlink_; }
    bool characterAnimationDidFinish(const SoundAnimationPtr& a) override;
    void playCharacterRandomAnimation(bool idleDue) override;
    SoundAnimationPtr playCharacterAnimation(const SoundAnimationPtr& a) override;
    bool canPlayCharacterAnimation(const SoundAnimationPtr& a) override;
    void animationWillPlayFrame(SoundAnimation& a) override;
    void animationWillPlayNextFrame(SoundAnimation& a) override;
    void handleRichMediaAdOnResumeAnimations() override;
    bool areMediaAndInfoButtonBelowRecAndGridButton() const override { return true; }
    void initCharacterViews() override;
    void toggleCharacterControls(bool show) override;
    void processCharacterTouchWithPoint(ui::Point p) override;
    void touchesInCharacterMoved(const ui::Touch& touch, const TouchSPtr& ts, ui::Point p) override;
    void wubbleAppStart() override;
    void setShouldListenFlag(bool) override {}
    void resumeListeningFlag() override {}
    void stopPlayingAudio() override;
    void animationPlaySound(const std::string& path) override;
    void animationPlayAQPlayerFile(const std::shared_ptr<AQPlayerFile>& file);
    std::vector<std::string> getRichMediaAdHtmlSearchQueries() const override;
    bool isRichMediaFloaterAdPos(const std::optional<std::string>& pos) override;
    bool isIdleAnimation(const SoundAnimationPtr& a) const;

    // Recording: a stop by the button or by the limit goes on to sharing.
    using PurrvoViewController::stopAnimationRecording;
    void stopAnimationRecording(bool openSharing, bool stopAudio) override;
    // Opens the sharing screen for the recording through the app context's
    // opener (the screen stays paused under it); without an opener, or when
    // it opens nothing, the screen carries on at once.
    virtual void openSharing();
    // The sharing screen's close block: finishes a set-up postponed at a
    // single-sign-on start, else resumes the screen; dismisses the sharing
    // screen.
    virtual void onSharingViewClose();
    // A start that came back from a social login opens the sharing screen,
    // where the share that was logging in resumes, and postpones the view
    // set-up until that screen closes. The screen is not on show while its
    // view loads, so the sharing screen opens on the next turn of the loop.
    bool willInitViewsAndStartAnimations() override;
    int sharingRequests() const { return sharingRequests_; }

    // Zones and buttons.
    void touchHead();
    void touchStomach();
    void touchLeftLeg();
    void touchRightLeg();
    void touchTail();
    void touchGlass();
    void btnPie();
    void btnCymbal();
    void btnDunmore();
    void toggleButtonSet();
    void animateButtonSetSwitch();
    int buttonSetIndex() const { return buttonSetIndex_; }
    ui::Rect zoneFrame(Zone zone) const;
    std::optional<ui::Point> touchTargetPoint(const std::string& name) const override;
    // After the child-mode question: the gate's answer.
    void childModeSelected() override;
    void childModeNotSelected() override;

    // --- promo video button, shop button and screen hooks (MewzieViewControllerMovie.cpp) ---
    static constexpr double kVideoButtonDebounce = 1.0;
    static constexpr const char* kVideoButtonEvent = "video-button";
    static constexpr const char* kVideoButtonEventGroup = "button-click";
    static constexpr const char* kGalleryVideoPrefix = "kxdororuvoapp://video/";
    // A gallery video link the gallery may be opened on: the prefix and then
    // only ASCII letters, digits, "-" and "_" (it reaches the page's script).
    static bool isGalleryVideoLink(const std::string& url);
    void btnMovie();
    void openMovie();
    void openMoviePlayer();
    void closeMovie() override;
    void resumeAnimations() override;
    void showCorrectVideoButton();
    void addVideoButtonBadge();
    void removeVideoButtonBadge();
    void gridHasBeenLoaded() override;
    void touchStoreAd();
    void updateBtnStoreAdVisibility();
    void closeMediaView() override;
    using PurrvoViewController::closeVandrelAbout;
    void closeVandrelAbout(std::function<void()> completion) override;
    bool respondsToVandrelNewsDisplayAlert() const override { return true; }
    void VandrelNewsDisplayAlertWithText(const std::string& text, const std::string& cancelButton,
                                         const std::string& confirmButton) override;
    ui::Button* buttonStoreAd() const { return btnStoreAd_.get(); }
    ui::View* vbBadge() const { return vbBadge_.get(); }
    bool isOfflineVideoButton() const { return isOfflineVideoButton_; }
    const std::shared_ptr<KxMoviePlayerViewController>& moviePlayer() const { return moviePlayer_; }
    // The news alert and the parental gate on show (none when closed).
    KxPopupDialog* newsAlert() const { return newsAlert_ && newsAlert_->isShown() ? newsAlert_.get() : nullptr; }
    std::shared_ptr<KxParentalGateViewBlockHelper> parentalGate() const { return parentalGate_.lock(); }

    // The animations of the table.
    const SoundAnimationPtr& animBlink() const { return animBlink_; }
    const SoundAnimationPtr& animDrink() const { return animDrink_; }
    const SoundAnimationPtr& animLeftFoot() const { return animLeftFoot_; }
    const SoundAnimationPtr& animRightFoot() const { return animRightFoot_; }
    const SoundAnimationPtr& animHappy2() const { return animHappy2_; }
    const SoundAnimationPtr& animAngry() const { return animAngry_; }
    const SoundAnimationPtr& animPie() const { return animPie_; }
    const SoundAnimationPtr& animDunmore() const { return animDunmore_; }
    const SoundAnimationPtr& animCymbal() const { return animCymbal_; }
    const SoundAnimationPtr& animFart() const { return animFart_; }
    const SoundAnimationPtr& animScratch() const { return animScratch_; }
    const SoundAnimationPtr& animStomach() const { return animStomach_; }
    const SoundAnimationPtr& animHappy() const { return animHappy_; }
    const std::shared_ptr<PunchAnimation>& animHead() const { return animHead_; }
    ui::Button* buttonGlass() const { return btnGlass_.get(); }
    ui::Button* buttonPie() const { return btnPie_.get(); }
    ui::Button* buttonDunmore() const { return btnDunmore_.get(); }
    ui::Button* buttonCymbal() const { return btnCymbal_.get(); }
    ui::Button* buttonMovie() const { return btnMovie_.get(); }
    // The last 64 toy codes the frames asked for, oldest first.
    const std::vector<int>& sentToyCodes() const { return sentToyCodes_; }

private:
    void layOutButtonsAndZones();
    void sendToyCode(int code);
    std::shared_ptr<ui::Button> makeActionButton(const ui::Rect& frame);

    SoundAnimationPtr animBlink_, animDrink_, animLeftFoot_, animRightFoot_, animHappy2_, animAngry_, animPie_,
        animDunmore_, animCymbal_, animFart_, animScratch_, animStomach_, animHappy_;
    std::shared_ptr<PunchAnimation> animHead_;
    int sharingRequests_ = 0;
    std::shared_ptr<ui::View> btnHead_, btnStomach_, btnLeftLeg_, btnRightLeg_, btnTail_;
    std::shared_ptr<ui::Button> btnGlass_, btnPie_, btnDunmore_, btnCymbal_, btnMovie_, btnStoreAd_;
    int buttonSetIndex_ = 0;
    bool didPlayStartDrink_ = false;
    bool didToggleOnFirstRun_ = false;
    std::vector<int> sentToyCodes_;
    // Promo video button (MewzieViewControllerMovie.cpp).
    std::shared_ptr<KxMoviePlayerViewController> moviePlayer_;
    std::shared_ptr<ui::View> vbBadge_;
    bool isOfflineVideoButton_ = false;
    std::shared_ptr<KxPopupDialog> newsAlert_;
    std::shared_ptr<KxPopupDialogDelegate> newsAlertAnswers_;
    std::weak_ptr<KxParentalGateViewBlockHelper> parentalGate_;
};
