// Construction, views, the settings mirror, appearance and the controls of
// the character screen. The listen-and-repeat loop, the dispatch and idle
// loop, the touches and the least forms of later work have files of their own.
#include "Classes/character/PurrvoViewController.h"

#include <cmath>

#include "Classes/character/ReplayAnimationMaker.h"
#include "Classes/character/RivuDodiRidi.h"
#include "Classes/character/settings/KxSettingsController.h"
#include "Classes/character/settings/KxSettingsItemBool.h"
#include "Classes/promo/KxRateApp.h"
#include "Classes/recording/AnimRecording.h"
#include "Classes/voice/AQPlayer.h"
#include "Classes/voice/SoundProcessing.h"
#include "KxMarketing/GridWeb/KxAppsGridUtils.h"
#include "KxMarketing/UI/KxPurrvoUtils.h"
#include "KxMarketing/Utils/KxChildMode.h"
#include "platform/foundation/AppLifecycle.h"
#include "platform/foundation/BindWeak.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/TaskRunner.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"

namespace {

// The setting the voice engine's silence before the end of an utterance follows.
constexpr const char* kLongerSilenceSettingKey = "longer_silence_listen";

}  // namespace

PurrvoViewController::PurrvoViewController() {
    initCharacterController();
    // The rate dialog wears the app's popup skin.
    KxRateApp::sharedRateApp().applyAppStyle();
}

// The order matters: the observers go first because most of their handlers hold a bare this, and
// pending calls are cancelled before the views and the voice engine they may use are released.
PurrvoViewController::~PurrvoViewController() {
    observers_.clear();
    withdrawTouchTargets();
    cancelAllCalls();
    if (currAnimation_) currAnimation_->setAnimationPaused(true);
    unloadView();
    audioController_.reset();
}

// --- small helpers -----------------------------------------------------------------

PurrvoScreenHost& PurrvoViewController::host() {
    // Looked up again on each call, so a host installed later answers the next question. Callers
    // should use the reference at once rather than keep it, since the context's host can change.
    if (auto h = foundation::Context::current().find<PurrvoScreenHost>()) return *h;
    return ownHost_;
}

const PurrvoScreenHost& PurrvoViewController::host() const {
    if (auto h = foundation::Context::current().find<PurrvoScreenHost>()) return *h;
    return ownHost_;
}

bool PurrvoViewController::isTablet() { return foundation::DeviceProfile::current().isTablet(); }

bool PurrvoViewController::isTallPhone() { return KxPurrvoUtils::realScreenHeight() == 568; }

bool PurrvoViewController::isChildModeActive() const { return KxChildMode::isOn(); }

bool PurrvoViewController::isSingleSignOnStart() { return host().isSingleSignOnStart(); }

// The leading :: below selects the global function of the same name; without it the lookup would
// stop at this member, which takes no argument. Both values come from the character's hooks, 11025
// and 1 unless overridden.
void PurrvoViewController::setAppRecordSampleRate() {
    ::setAppRecordSampleRate(getRecordSampleRate());
    AQPlayer::setUpsampleFactor(getAppAudioUpSampleFactor());
}

ui::InterfaceOrientation PurrvoViewController::preferredInterfaceOrientationForPresentation() const {
    if (isTablet()) return ui::Application::shared().statusBarOrientation();
    return ui::InterfaceOrientation::Portrait;
}

ui::Rect PurrvoViewController::getMyAnimatedViewFrame() const {
    return {0, 0, KxPurrvoUtils::realScreenWidth(), KxPurrvoUtils::realScreenHeight()};
}

ui::Rect PurrvoViewController::getBackgroundImageFrame() const { return getMyAnimatedViewFrame(); }

// The comparison behind this is exact: at a height of 568 the picture is scaled to fill the view,
// while any other height, larger ones included, keeps the picture's own size and aligns it to the
// bottom edge.
ui::ContentMode PurrvoViewController::getAnimatedViewContentMode() const {
    return isTallPhone() ? ui::ContentMode::ScaleAspectFill : ui::ContentMode::Bottom;
}

ui::ImagePtr PurrvoViewController::getBackgroundImage() const { return SoundAnimation::animationStartImage(); }

ui::ContentMode PurrvoViewController::getBackgroundViewContentMode() const {
    return backgroundImage_ ? backgroundImage_->contentMode() : ui::ContentMode::ScaleToFill;
}

// --- construction --------------------------------------------------------------------

void PurrvoViewController::viewDidLoad() {
    basicControlsHidden_ = true;
    const auto url = host().startUrl();
    // Decided before any view is built, because initViewsAfterMic() acts on it. Only the yes or no
    // is kept here; the URL itself stays with the host until it is opened.
    startWithNoNewsOrGrid_ = url && isValidAppUrl(*url);
    randomAnimationDelayAddedTime_ = 10;
    randomAnimationDelayVariableTime_ = 15;
    // The grid client tells the screen when the grid button's image arrives.
    RivuDodiRidi::sharedRivuDodiRidi().setDelegate(selfAs<KxAppsGridDelegate>());
    appSettingsInit();
    KxViewController::viewDidLoad();
    view()->setFrame(getMyAnimatedViewFrame());
    // A placeholder that covers the screen while the views are not built yet, for instance during
    // a microphone prompt. initViewsAfterMic() removes it once the animated view has taken its
    // place.
    if (!backgroundImage_) {
        backgroundImage_ = std::make_shared<ui::ImageView>();
        view()->addSubview(backgroundImage_);
    }
    backgroundImage_->setFrame(getBackgroundImageFrame());
    // Must come before initViews(), which may run straight through to the end and hands
    // talkAnimation_ to the voice engine only if it is already set.
    loadAnimations();
    if (willInitViewsAndStartAnimations()) initViews();
}

// When the microphone prompt is put up, nothing more is built here; the rest of the screen waits
// for a later call of initViewsAfterMic().
void PurrvoViewController::initViews() {
    if (!showMicPopupDialogIfNeeded()) initViewsAfterMic();
}

void PurrvoViewController::initViewsAfterMic() {
    // The animated view doubles as the mark that the screen is built. A second call returns here,
    // before it could create another voice engine or register the observers twice.
    if (myAnimatedView_) return;
    host().allowAndStartAdPreparation();

    // The record and info buttons.
    const bool tablet = isTablet();
    aboutButton_ = std::make_shared<ui::Button>();
    aboutButton_->addTarget(ui::ControlEvent::TouchDown, [this](ui::Control&) { showAbout(); });
    aboutButton_->setHidden(true);
    aboutButton_->setImage(ui::Image::named(tablet ? "info_ipad.png" : "info.png"));
    view()->addSubview(aboutButton_);
    recordVideoButton_ = std::make_shared<ui::Button>();
    randomAnimationDelay_ = 1.0f;

    // Called twice on purpose. This first pass needs recordVideoButton_ to exist, as it returns
    // early without one, and creates countDownLabel_, which the tablet branch below uses
    // unchecked. The second pass runs once the button is in the view, and only then can the
    // count-down plate and label be inserted around it.
    positionRecordAndAboutButton();
    if (tablet) {
        countDownLabel_->setFont(ui::Font::boldSystemFont(25));
        recButtonAnimImages_ = {ui::Image::named("RecButton0-120.png"), ui::Image::named("RecButton2-120.png")};
        recordVideoButton_->setImage(ui::Image::named("RecButton1-120.png"));
    } else {
        recButtonAnimImages_ = {ui::Image::named("RecButton0.png"), ui::Image::named("RecButton2.png")};
        recordVideoButton_->setImage(ui::Image::named("RecButton1.png"));
    }
    createMediaView();
    initCharacterViews();

    recordVideoButton_->setContentMode(ui::ContentMode::ScaleToFill);
    recordVideoButton_->setHidden(false);
    recordVideoButton_->setTitleColor(ui::Color{0, 0, 0, 1});
    recordVideoButton_->addTarget(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { toggleRecording(); });
    if (!recordVideoButton_->superview()) view()->addSubview(recordVideoButton_);
    positionRecordAndAboutButton();
    aboutButton_->setHidden(false);

    setGridButton();
    animationsPaused_ = true;
    view()->setBackgroundColor(ui::Color{0, 0.3, 0, 1});

    myAnimatedView_ = std::make_shared<ui::ImageView>(SoundAnimation::animationStartImage());
    myAnimatedView_->setFrame(getMyAnimatedViewFrame());
    myAnimatedView_->setUserInteractionEnabled(true);
    myAnimatedView_->setMultipleTouchEnabled(true);
    myAnimatedView_->setContentMode(getAnimatedViewContentMode());
    if (talkAnimation_) talkAnimation_->setImageView(myAnimatedView_);

    // The session recorder exists before the player can ask for it from its
    // audio thread.
    AnimRecording::sharedRecording();
    audioController_ = std::make_unique<SpeakHereController>();
    if (talkAnimation_) audioController_->setTalkAnimation(talkAnimation_);
    // selfAs() goes through shared_from_this(), so the screen must already be owned by a
    // shared_ptr when its views are built; this cannot move into the constructor.
    audioController_->setDelegate(selfAs<SpeakHereControllerDelegate>());
    // A missing setting leaves the engine's own value untouched. Later changes arrive through
    // appSettingChange().
    if (auto longer = KxSettingsController::settingForKey<KxSettingsItemBool>(kLongerSilenceSettingKey))
        audioController_->setLongerSilence(longer->value());
    observeNotifications();

    view()->addSubview(myAnimatedView_);
    // The animated view covers the whole screen and takes touches, so it has to lie beneath the
    // buttons added earlier or it would hide them and catch their presses.
    view()->sendSubviewToBack(myAnimatedView_.get());

    if (!audioController_->audioInputAvailable()) showNoMicrophoneAlert();

    if (backgroundImage_) {
        backgroundImage_->removeFromSuperview();
        backgroundImage_.reset();
    }

    initAds();
    resumeAnimations();
    toggleAllControls(true);
    // After a return from a social login the character's finishing step is not run from here; the
    // rest of the start goes on as usual.
    if (!host().isSingleSignOnStart()) initCharacterViewsFinished();
    if (startWithNoNewsOrGrid_) {
        // The URL is asked for again because time may have passed since viewDidLoad(), for example
        // in the microphone prompt, and it may be gone. Clearing it afterwards keeps the same link
        // from being opened a second time.
        if (auto url = host().startUrl(); url && isValidAppUrl(*url)) {
            openAppUrlWithDelay(*url);
            host().clearStartUrl();
        }
    }
    showInitialChildModeAlert();
    performAfter("VandrelNewsNewSplashScreenReady", 0.01, [this] { VandrelNewsNewSplashScreenReady(); });
    provideTouchTargets();
}

void PurrvoViewController::observeNotifications() {
    auto& center = foundation::NotificationCenter::defaultCenter();
    // Posted on the audio thread: the date goes to the main loop; a screen
    // gone by then is not reached.
    std::weak_ptr<PurrvoViewController> weak = std::dynamic_pointer_cast<PurrvoViewController>(shared_from_this());
    observers_.push_back(center.addObserver("playbackQueueStarted", nullptr, [weak](const foundation::Notification& n) {
        // Without a numeric date in the notification the present time stands in. It is read here,
        // before the hop to the main loop, so a busy main loop does not shift the reported start
        // of playback.
        double date = n.userInfo.is_object() && n.userInfo.contains("date") && n.userInfo["date"].is_number()
                          ? n.userInfo["date"].get<double>()
                          : foundation::Clock::now();
        foundation::TaskRunner::main().post(
            foundation::bindWeak(weak, [date](auto& self) { self.playbackQueueStarted(date); }));
    }));
    // Despite its name this adds no hop to the main loop: the member is called directly from the
    // handler, so these notifications have to be posted on the main thread. The bare this relies
    // on the destructor clearing observers_.
    auto onMain = [this](const char* name, void (PurrvoViewController::*fn)()) {
        observers_.push_back(foundation::NotificationCenter::defaultCenter().addObserver(
            name, nullptr, [this, fn](const foundation::Notification&) { (this->*fn)(); }));
    };
    onMain(foundation::AppLifecycle::kDidBecomeActiveNotification, &PurrvoViewController::processNotificationBecameActive);
    onMain(foundation::AppLifecycle::kWillResignActiveNotification, &PurrvoViewController::processNotificationResignActive);
    onMain(foundation::AppLifecycle::kWillTerminateNotification, &PurrvoViewController::processNotificationWillTerminate);
    observers_.push_back(center.addObserver(kKxSettingChangedNotification, nullptr,
                                            [this](const foundation::Notification& n) { appSettingChange(n); }));
    for (const char* name : {"kx_padmngr_dismissed", "kx_padmngr_will_show", "kx_padmngr_removed"})
        observers_.push_back(center.addObserver(name, nullptr, [](const foundation::Notification&) {}));
    observeNewsNotifications();
}

void PurrvoViewController::showNoMicrophoneAlert() {
    ++noMicrophoneAlerts_;
    auto alert = std::make_shared<ui::AlertView>("", kNoMicrophoneMessage, std::weak_ptr<ui::AlertViewDelegate>(), "OK");
    alert->show();
}

void PurrvoViewController::unloadView() {
    backgroundImage_.reset();
    if (myAnimatedView_) myAnimatedView_->removeFromSuperview();
    myAnimatedView_.reset();
    btnGrid_.reset();
    aboutButton_.reset();
    recordVideoButton_.reset();
    countDownLabel_.reset();
    touchesArray_.clear();
    countDownPlate_.reset();
}

// --- settings mirror ------------------------------------------------------------------

void PurrvoViewController::appSettingsInit() {
    // A setting that does not exist, or is not a boolean, counts as switched on.
    auto flag = [](const char* key) {
        auto item = KxSettingsController::settingForKey<KxSettingsItemBool>(key);
        return item ? item->value() : true;
    };
    violenceEnabled_ = flag("violence_enabled");
    mediaPreviewEnabled_ = flag("user_recorded_videos");
}

// Keeps the copies made by appSettingsInit() current. A notification that carries no settings item
// is ignored, and so is a key not named below.
void PurrvoViewController::appSettingChange(const foundation::Notification& note) {
    auto item = KxSettingsItem::fromNotification(note);
    if (!item) return;
    const std::string& key = item->settingKey();
    auto boolValue = [&] {
        auto b = std::dynamic_pointer_cast<KxSettingsItemBool>(item);
        return b ? b->value() : true;
    };
    if (key == "violence_enabled")
        violenceEnabled_ = boolValue();
    else if (key == "user_recorded_videos")
        mediaPreviewEnabled_ = boolValue();
    else if (key == "clear_login_data")
        host().resetAllSettings();
    else if (key == kLongerSilenceSettingKey && audioController_) {
        // Unlike the two flags above, an item of another type counts as off here. The branch needs
        // the engine; a change made before it exists is picked up when initViewsAfterMic() reads
        // the setting.
        auto longer = std::dynamic_pointer_cast<KxSettingsItemBool>(item);
        audioController_->setLongerSilence(longer && longer->value());
    }
}

// --- appearance -------------------------------------------------------------------------

void PurrvoViewController::navigationControllerDidShowMe() {
    if (!wasShownByNavigationController_) wasShownByNavigationController_ = true;
}

void PurrvoViewController::viewDidAppear(bool animated) {
    KxViewController::viewDidAppear(animated);
    isViewControllerVisible_ = true;
    provideTouchTargets();
}

void PurrvoViewController::viewWillDisappear(bool animated) {
    KxViewController::viewWillDisappear(animated);
    isViewControllerVisible_ = false;
}

// Visibility already ended in viewWillDisappear(), but the touch targets stay until the screen has
// fully gone. In between, the screen reports itself as not visible while still answering for its
// targets.
void PurrvoViewController::viewDidDisappear(bool animated) {
    KxViewController::viewDidDisappear(animated);
    withdrawTouchTargets();
}

void PurrvoViewController::provideTouchTargets() { touchTargetsOnShow_ = true; }

void PurrvoViewController::withdrawTouchTargets() { touchTargetsOnShow_ = false; }

std::optional<ui::Point> PurrvoViewController::centreIfShown(const ui::View* v) {
    if (!v || !v->superview()) return std::nullopt;
    // The walk starts at the view itself, so a button inside a hidden parent is treated as not
    // shown, just like a hidden button. Transparency is not considered.
    for (const ui::View* p = v; p; p = p->superview())
        if (p->isHidden()) return std::nullopt;
    const ui::Rect f = v->frame();
    ui::Point c{f.x() + f.width() / 2, f.y() + f.height() / 2};
    // Converts the centre step by step: each ancestor adds its frame's origin and takes off its
    // bounds' origin, which is its scroll offset. A button at {0, 50, 60, 60} has its centre at
    // (30, 80); in a parent at (10, 20) scrolled down by 5 that becomes (40, 95).
    for (const ui::View* p = v->superview(); p; p = p->superview()) {
        const ui::Rect pf = p->frame();
        c.x += pf.x() - p->bounds().x();
        c.y += pf.y() - p->bounds().y();
    }
    return c;
}

// An unknown name and a button not yet created give the same answer, none, because centreIfShown()
// accepts null.
std::optional<ui::Point> PurrvoViewController::touchTargetPoint(const std::string& name) const {
    if (name == "record") return centreIfShown(recordVideoButton_.get());
    if (name == "info") return centreIfShown(aboutButton_.get());
    if (name == "video") return centreIfShown(btnMedia_.get());
    if (name == "grid") return centreIfShown(btnGrid_.get());
    return std::nullopt;
}

// --- controls -----------------------------------------------------------------------------

void PurrvoViewController::toggleControls(bool show) {
    // Remembered so that updateControls() can apply the same state again later, for instance after
    // child mode has changed. The record button is left alone here; toggleAllControls() deals with
    // it.
    basicControlsHidden_ = !show;
    if (!show) {
        if (countDownPlate_) countDownPlate_->setHidden(true);
        resetCountDown();
    }
    showBtnMediaPreview(show);
    toggleCharacterControls(show);
    if (aboutButton_) aboutButton_->setHidden(!show);
    if (!show) {
        if (btnGrid_) btnGrid_->setHidden(true);
    } else {
        // The button is set up before it is shown. When hiding, neither step is needed and the
        // existing button is simply hidden.
        setGridButton();
        showGridButton();
        showUpdateBanner();
    }
}

void PurrvoViewController::toggleAllControls(bool show) {
    // Child mode keeps the record button hidden even when the controls are shown. The layout comes
    // last because the place of the info button depends on whether toggleControls() left the grid
    // button visible.
    if (recordVideoButton_) recordVideoButton_->setHidden(!(show && !isChildModeActive()));
    toggleControls(show);
    positionRecordAndAboutButton();
}

bool PurrvoViewController::isGridButtonHidden(bool childMode) const {
    // In child mode only an HTML grid can be shown.
    if (childMode && KxAppsGridUtils::shouldHideGridButtonIfChildMode()) return true;
    // A grid button that has not been created counts as hidden, so the info button may take its
    // place.
    return !btnGrid_ || btnGrid_->isHidden();
}

void PurrvoViewController::createMediaView() {
    if (!btnMedia_) {
        btnMedia_ = std::make_shared<ui::Button>();
        btnMedia_->setExclusiveTouch(true);
        btnMedia_->setImage(ui::Image::named(isTablet() ? "video_ipad.png" : "video.png"));
        btnMedia_->setHidden(true);
        btnMedia_->addTarget(ui::ControlEvent::TouchDown, [this](ui::Control&) { showMedia(); });
    }
    const bool tablet = isTablet();
    const double s = tablet ? 120 : 60;
    // The record button is s wide and starts at 50 on a phone, 95 on a tablet. The first layout
    // puts the gallery button directly under it (50 + 60 = 110, 95 + 120 = 215), the second
    // directly to its right, at x = s.
    if (areMediaAndInfoButtonBelowRecAndGridButton())
        btnMedia_->setFrame({0, tablet ? 215.0 : 110.0, s, s});
    else
        btnMedia_->setFrame({s, tablet ? 95.0 : 50.0, s, s});
    // Keeps the button over the full-screen character. Before the animated view is in place it
    // goes to the bottom of the stack, once only; the animated view is later sent behind it.
    if (myAnimatedView_ && myAnimatedView_->superview() == view())
        view()->insertSubviewAbove(btnMedia_, myAnimatedView_.get());
    else if (!btnMedia_->superview())
        view()->insertSubviewAt(btnMedia_, 0);
}

void PurrvoViewController::positionRecordAndAboutButton() {
    createMediaView();
    if (aboutButton_) aboutButton_->setExclusiveTouch(true);
    if (recordVideoButton_) recordVideoButton_->setExclusiveTouch(true);

    const bool tablet = isTablet();
    const double W = KxPurrvoUtils::realScreenWidth();
    const bool gridHidden = isGridButtonHidden(isChildModeActive());
    // The info button moves into the grid button's place only if that is free and the character
    // allows it. On a phone 320 wide, the side-by-side layout then gives x = 320 - 100 + 50 = 270
    // instead of 220; the stacked layout gives y = 120 - 60 = 60 instead of 120.
    const bool moveInfo = gridHidden && canPlaceInfoButtonOnGridButtonsPlaceIfGridButtonHidden();
    const double c = moveInfo ? (tablet ? -110 : -60) : 0;
    const double d = moveInfo ? (tablet ? 110 : 50) : 0;
    if (recordVideoButton_) recordVideoButton_->setFrame(tablet ? ui::Rect{0, 95, 120, 120} : ui::Rect{0, 50, 60, 60});
    if (aboutButton_) {
        if (areMediaAndInfoButtonBelowRecAndGridButton())
            aboutButton_->setFrame(tablet ? ui::Rect{W - 100, 230 + c, 80, 80} : ui::Rect{W - 50, 120 + c, 40, 40});
        else
            aboutButton_->setFrame(tablet ? ui::Rect{W - 210 + d, 118, 80, 80} : ui::Rect{W - 100 + d, 62, 40, 40});
    }
    // Asks for the state the button already has, so that laying out the controls does not by
    // itself request a hidden gallery button to appear.
    showBtnMediaPreview(btnMedia_ && !btnMedia_->isHidden());
    if (!recordVideoButton_) return;

    const ui::Rect r = recordVideoButton_->frame();
    // Created once and kept; later passes only move it, so a font set elsewhere survives.
    if (!countDownLabel_) {
        countDownLabel_ = std::make_shared<ui::Label>();
        countDownLabel_->setFont(ui::Font::boldSystemFont(tablet ? 25 : 20));
        countDownLabel_->setTextColor(ui::Color{138 / 255.0, 1 / 255.0, 1 / 255.0, 1});
        countDownLabel_->setShadowColor(ui::Color{1, 1, 1, 1});
        countDownLabel_->setShadowOffset({1, 1});
        countDownLabel_->setTextAlignment(ui::TextAlignment::Center);
        countDownLabel_->setOpaque(false);
        countDownLabel_->setBackgroundColor(ui::Color{0, 0, 0, 0});
    }
    countDownLabel_->setFrame(tablet ? ui::Rect{r.x(), r.y() - 10, r.width(), 250} : ui::Rect{r.x(), r.y(), r.width(), 125});
    if (!countDownPlate_) {
        countDownPlate_ = std::make_shared<ui::ImageView>(
            ui::Image::named(tablet ? "record_tray_ipad.png" : "record_tray.png"));
    }
    // If the plate's picture cannot be loaded, the record button's size is used so that the
    // positions below stay defined.
    const ui::Size p = countDownPlate_->image() ? countDownPlate_->image()->size() : ui::Size{r.width(), r.height()};
    countDownPlate_->setFrame(tablet ? ui::Rect{r.x(), r.y() - 10, p.width, p.height}
                                     : ui::Rect{r.x(), r.y() - 5, p.width, p.height});
    resetCountDownPosHide_ = static_cast<int>(r.y() - (tablet ? 25 : 12));
    // Taken as the plate's y, this puts its lower edge 20 points below the record button's, 25 on
    // a tablet. On a phone with a plate 130 high the results are 50 - 12 = 38 for hiding and 50 +
    // 60 - 130 + 20 = 0 for showing.
    resetCountDownPosShow_ = static_cast<int>(r.y() + r.height() - p.height + (tablet ? 25 : 20));
    // Each layout pass leaves the plate hidden, so code that wants it visible must show it after
    // positioning.
    countDownPlate_->setHidden(true);
    // The stacking order is plate, button, label: the plate appears from behind the button and the
    // digits stay readable on top. Both insertions need the button as a sibling, hence the check.
    if (recordVideoButton_->superview() == view()) {
        view()->insertSubviewBelow(countDownPlate_, recordVideoButton_.get());
        view()->insertSubviewAbove(countDownLabel_, recordVideoButton_.get());
    }
}

void PurrvoViewController::animatedButtonFlipFromFile(const std::string& imageName, ui::Button& button,
                                                      const std::string& animID) {
    // The flip is shown as a 0.5 s fade through the new image.
    button.setImage(ui::Image::named(imageName));
    button.setAlpha(0.3);
    // The block holds the button by reference, so the button must still exist whenever the block
    // runs. The lower alpha has to be set beforehand, outside the block, to give the fade its
    // starting point.
    ui::View::animate(0.5, [&button] { button.setAlpha(1.0); });
}
