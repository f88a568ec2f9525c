// The character screen's prompts: the info button and the child-mode bubble,
// the first-start child-mode question with its parental gate, and the
// microphone permission flow that holds back the view set-up.

#include <memory>

#include "Classes/ads/KxPremiumAdManager.h"
#include "Classes/character/MewzieViewController.h"
#include "Classes/character/PurrvoChildModeUi.h"
#include "Classes/character/PurrvoViewController.h"
#include "Classes/character/prompts/KxMicFixItPopup.h"
#include "Classes/character/prompts/KxMicWarningPopup.h"
#include "Classes/character/prompts/KxParentalGateView.h"
#include "Classes/character/prompts/KxPromptTexts.h"
#include "KxMarketing/UI/KxAlertPopupDialog.h"
#include "KxMarketing/UI/KxVeilpane.h"
#include "KxMarketing/Utils/KxChildMode.h"
#include "platform/audio/AudioSession.h"
#include "platform/foundation/BindWeak.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/TaskRunner.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/AnalyticsService.h"
#include "platform/ui/Window.h"

namespace {

// The microphone check runs once per process.
struct MicCheckOnce {
    // showMicPopupDialogIfNeeded() sets this before it looks at anything else, so a call that ends
    // up showing nothing uses up the check as well.
    bool done = false;
};

// The result can be null when no child-mode UI is registered in the current context, so both
// callers test it and then simply show nothing.
std::shared_ptr<PurrvoChildModeUi> childModeUi() { return foundation::Context::current().find<PurrvoChildModeUi>(); }

// The screen's answers to the dialogs it shows, holding the screen weakly:
// an answer after the screen is gone changes nothing.
class ScreenPromptDelegate : public KxPopupDialogDelegate,
                             public KxParentalGateViewDelegate,
                             public KxMicPopupDelegate {
public:
    explicit ScreenPromptDelegate(std::weak_ptr<PurrvoViewController> screen) : screen_(std::move(screen)) {}

    // The tag travels with the index because this one delegate can serve several dialogs;
    // childModeDialogAnswered() sorts the answers by tag.
    void dialog(KxPopupDialog& dialog, int32_t index) override {
        if (auto s = screen_.lock()) s->childModeDialogAnswered(dialog.tag(), index);
    }
    void gateWaySuccess() override {
        if (auto s = screen_.lock()) s->gateWaySuccess();
    }
    void gateWayFailiure() override {
        if (auto s = screen_.lock()) s->gateWayFailiure();
    }
    // gateWayFailiure() has a real body here, so the query answers true, as do the three
    // microphone queries below for their methods.
    bool answersGateWayFailiure() const override { return true; }
    void micPopupButtonPressed() override {
        if (auto s = screen_.lock()) s->micPopupButtonPressed();
    }
    void closeMicPopup() override {
        if (auto s = screen_.lock()) s->closeMicPopup();
    }
    void closeMicFixView() override {
        if (auto s = screen_.lock()) s->closeMicFixView();
    }
    bool answersMicPopupButtonPressed() const override { return true; }
    bool answersCloseMicPopup() const override { return true; }
    bool answersCloseMicFixView() const override { return true; }

private:
    std::weak_ptr<PurrvoViewController> screen_;
};

}  // namespace

// The state of the prompts is defined here, so the class needs no more than a declaration of it.
// The screen owns it through prompts_, and prompts() creates it on first use.
struct PurrvoViewController::Prompts {
    std::shared_ptr<ui::Button> childModeBubbleBlockingButton;
    // Child mode as it stood when the info button was last pressed. The closing methods compare it
    // with the current mode to tell whether the user switched it in between.
    bool wasChildModeActive = false;
    std::shared_ptr<KxAlertPopupDialog> childModeAlert;
    std::shared_ptr<KxParentalGateView> gw;
    std::shared_ptr<KxVeilpane> micPopup;
    // Holds one of the KxMicWarningPopup state constants. It is written before the popup is built
    // and decides later what a press of its button does.
    int micPopupState = 0;
    // True from the start of the permission flow until the step that calls initViews(). While it
    // is set, showInitialChildModeAlert() returns without asking, so the two questions can't
    // overlap.
    bool isShowingMicPopup = false;
    std::shared_ptr<ScreenPromptDelegate> delegate;
};

// Creates the state lazily even for a const screen, so the read-only accessors below work before
// any prompt was shown and then report null, false or 0.
PurrvoViewController::Prompts& PurrvoViewController::prompts() const {
    if (!prompts_) prompts_ = std::make_shared<Prompts>();
    return *prompts_;
}

ui::View* PurrvoViewController::childModeBubbleBlockingButton() const {
    return prompts().childModeBubbleBlockingButton.get();
}
bool PurrvoViewController::wasChildModeActive() const { return prompts().wasChildModeActive; }
ui::View* PurrvoViewController::childModeAlert() const { return prompts().childModeAlert.get(); }
ui::View* PurrvoViewController::gw() const { return prompts().gw.get(); }
ui::View* PurrvoViewController::micPopup() const { return prompts().micPopup.get(); }
int PurrvoViewController::micPopupState() const { return prompts().micPopupState; }
bool PurrvoViewController::isShowingMicPopup() const { return prompts().isShowingMicPopup; }

namespace {

// Creates the delegate on first use and hands out the same one afterwards. The screen owns it
// through the slot while it points back weakly, so the two don't keep each other alive. The screen
// must already be held by a shared_ptr, as shared_from_this() needs one.
std::shared_ptr<ScreenPromptDelegate> promptDelegateOf(PurrvoViewController& screen,
                                                       std::shared_ptr<ScreenPromptDelegate>& slot) {
    if (!slot)
        slot = std::make_shared<ScreenPromptDelegate>(
            std::dynamic_pointer_cast<PurrvoViewController>(screen.shared_from_this()));
    return slot;
}

}  // namespace

// --- info button and bubble ----------------------------------------------------------

void PurrvoViewController::showAbout() {
    KxPremiumAdManager::closeSharedRichMediaFloaterAdIfShown();
    cancelPendingGridAnimation();
    showVandrelAbout();
}

// In child mode the info button works as a toggle: the first press opens the bubble, and the next
// finds the blocking button still stored and closes it. Outside child mode it opens the info
// screen. The mode is noted anew on each press, before either path, for the comparison made on
// closing.
void PurrvoViewController::showVandrelAbout() {
    stopRecording();
    auto& p = prompts();
    p.wasChildModeActive = isChildModeActive();
    if (p.wasChildModeActive) {
        if (p.childModeBubbleBlockingButton)
            closeAboutBubble();
        else
            showAboutChildModeBubble();
        return;
    }
    showInfoScreen(std::nullopt);
    // The banner rests under the full-screen panel.
    showAds(false);
}

void PurrvoViewController::closeVandrelAbout(std::function<void()> completion) {
    // The info screen opens from here when child mode is off, so a difference at this point means
    // it was turned on. closeAboutBubble() is the mirror case: the bubble opens in child mode, so
    // a difference there means "off".
    if (isChildModeActive() != prompts().wasChildModeActive) logChildModeAnalyticsEventSwitch("on");
    resumeAnimations();
    // The info screen goes (the block runs once it has); with nothing on
    // show the block runs at once.
    if (presentedViewController())
        closeInfoScreen(std::move(completion));
    else if (completion)
        completion();
    positionRecordAndAboutButton();
    showAds(true);
    toggleAllControls(true);
}

void PurrvoViewController::showAboutChildModeBubble() {
    auto ui = childModeUi();
    if (!ui || !aboutButton_) return;
    auto self = std::dynamic_pointer_cast<ui::ViewController>(shared_from_this());
    // The returned button doubles as the mark that the bubble is open. It is stored before the
    // record and info buttons are placed again, so that placement already sees the bubble.
    prompts().childModeBubbleBlockingButton = ui->showAboutChildModeBubble(self, aboutButton_->frame());
    positionRecordAndAboutButton();
}

void PurrvoViewController::closeAboutBubble() {
    auto& p = prompts();
    if (!p.childModeBubbleBlockingButton) return;
    // The local reference keeps the button alive until this method ends, while the slot is emptied
    // first. The repositioning below therefore finds no open bubble, and a second call returns at
    // the check above.
    auto button = std::move(p.childModeBubbleBlockingButton);
    p.childModeBubbleBlockingButton.reset();
    button->removeFromSuperview();
    positionRecordAndAboutButton();
    toggleAllControls(true);
    if (isChildModeActive() != p.wasChildModeActive) logChildModeAnalyticsEventSwitch("off");
    closeCharacterAboutBubble();
}

void PurrvoViewController::logChildModeAnalyticsEventSwitch(const std::string& value) {
    services::AnalyticsService::shared().logEvent("ChildMode", nlohmann::json{{"switch", value}});
}

void PurrvoViewController::showInfoInstructionAlert() {
    auto ui = childModeUi();
    if (ui && view()) ui->showInfoInstructionAlert(*view());
}

// --- the first-start child-mode question and the gate ---------------------------------

void PurrvoViewController::showInitialChildModeAlert() {
    auto& p = prompts();
    auto& defaults = foundation::UserDefaults::standard();
    // The question is put off while the microphone flow is running, without marking it as asked,
    // so a later call can still ask it.
    if (p.isShowingMicPopup || defaults.boolForKey(kDidAskForChildModeKey)) return;
    if (!ui::Application::shared().keyWindow()) {
        // The screen is set up before its window is shown: the question
        // waits for the window (a dialog without one could never be answered).
        std::weak_ptr<PurrvoViewController> weak = std::dynamic_pointer_cast<PurrvoViewController>(shared_from_this());
        // The retry calls this method again only if the window exists by then, so it can't post
        // itself over and over. Without a window it ends quietly, and the question stays unasked
        // for a later call.
        foundation::TaskRunner::main().post([weak] {
            if (auto s = weak.lock(); s && ui::Application::shared().keyWindow()) s->showInitialChildModeAlert();
        });
        return;
    }
    // Marked as asked before the dialog appears and before the mode is tested. A user who leaves
    // without answering, or who is already in child mode, isn't asked again.
    defaults.setBool(true, kDidAskForChildModeKey);
    refreshAdProvidersFromGrid();
    if (isChildModeActive()) return;
    // While this flag is set resumeAnimations() returns early, so the character stays still behind
    // the question whoever tries to resume it.
    inInitialChildModeScene_ = true;
    stopRecAndPauseAnimations();
    auto alert = std::make_shared<KxAlertPopupDialog>(KxPromptTexts::localized("Child Mode"),
                                                      KxPromptTexts::localized("Do you want to use this app in Child Mode?"));
    // The order matters: YES is index 0 and NO is index 1, and childModeSelectedWithIndex() relies
    // on that.
    alert->setButtons({KxPromptTexts::localized("YES"), KxPromptTexts::localized("NO")});
    alert->setTag(kChildModeAlertTag);
    alert->setDelegate(promptDelegateOf(*this, p.delegate));
    p.childModeAlert = alert;
    alert->showDialog();
}

void PurrvoViewController::childModeDialogAnswered(int tag, int index) {
    if (tag == kNewsAlertTag) {
        VandrelNews::sharedNews().newsAlertDidDismissWithButtonIndex(index);
        return;
    }
    if (tag != kChildModeAlertTag) return;
    prompts().childModeAlert.reset();
    // The flag must fall before the answer is handled. A NO leads to childModeNotSelected(), whose
    // resumeAnimations() would otherwise return early and leave the character frozen.
    inInitialChildModeScene_ = false;
    childModeSelectedWithIndex(index);
}

// YES doesn't switch the mode yet; it first brings up the parental gate. Any index other than 0
// counts as NO.
void PurrvoViewController::childModeSelectedWithIndex(int index) {
    if (index == 0)
        showParentalGate();
    else
        childModeNotSelected();
}

void PurrvoViewController::showParentalGate() {
    if (!view()) return;
    auto& p = prompts();
    // A gate still on show is taken away first, so two never lie on top of each other and gw
    // refers to the visible one.
    if (p.gw) p.gw->removeFromSuperview();
    const ui::Rect b = view()->bounds();
    auto gate = std::make_shared<KxParentalGateView>(ui::Rect{0, 0, b.width(), b.height()});
    gate->setDelegate(std::static_pointer_cast<KxParentalGateViewDelegate>(promptDelegateOf(*this, p.delegate)));
    gate->viewSetUp();
    // The division is done in floating point and gives about 0.51; with two integers it would be
    // 0.
    gate->setBackgroundColor(ui::Color::black(130.0 / 255));
    view()->addSubview(gate);
    p.gw = gate;
}

void PurrvoViewController::gateWaySuccess() {
    // Moving the pointer out empties gw before the view is removed, and the local reference keeps
    // the gate alive until it is off the screen.
    if (auto gate = std::move(prompts().gw)) gate->removeFromSuperview();
    childModeSelected();
}

// A failed gate ends like a NO to the question: the mode stays as it was and the character
// resumes.
void PurrvoViewController::gateWayFailiure() {
    if (auto gate = std::move(prompts().gw)) gate->removeFromSuperview();
    childModeNotSelected();
}

// --- the microphone ------------------------------------------------------------------------

bool PurrvoViewController::showMicPopupDialogIfNeeded() {
    auto& once = foundation::Context::current().object<MicCheckOnce>();
    if (once.done) return false;
    once.done = true;
    if (host().dontShowMicFixItDialog()) return false;
    prompts().isShowingMicPopup = true;
    std::weak_ptr<PurrvoViewController> weak = std::dynamic_pointer_cast<PurrvoViewController>(shared_from_this());
    // The key is set once the system's question from the first-start popup was answered. With it
    // set, the permission is requested directly and a popup follows only on a refusal; without it,
    // the explaining popup comes first.
    if (foundation::UserDefaults::standard().boolForKey(kRecPermPromptKey)) {
        audio::AudioSession::shared().requestRecordPermission(foundation::bindWeak(
            weak, [](auto& s, bool granted) { s.requestRecordPermissionNotFirstStartDone(granted); }));
    } else {
        // On the next pass (the screen's own pauses cancel its delayed calls).
        foundation::TaskRunner::main().post(
            foundation::bindWeak(weak, [](auto& s) { s.showMicPopupDialogFirstStart(); }));
    }
    return true;
}

void PurrvoViewController::showMicPopupDialog(bool firstStart) {
    auto& p = prompts();
    p.micPopupState = firstStart ? KxMicWarningPopup::kStateFirstStart : KxMicWarningPopup::kStateDenied;
    auto popup = std::make_shared<KxMicWarningPopup>(p.micPopupState);
    popup->setDelegate(std::static_pointer_cast<KxMicPopupDelegate>(promptDelegateOf(*this, p.delegate)));
    // An earlier veil is removed before a new one takes its slot; otherwise it would stay on the
    // window with nothing here left to remove it.
    if (p.micPopup) p.micPopup->removeFromSuperview();
    p.micPopup = KxVeilpane::initAndAddToKeyWindow();
    if (p.micPopup) p.micPopup->addSubviewAndCenterIt(popup, [] {});
}

void PurrvoViewController::micPopupButtonPressed() {
    auto& p = prompts();
    // After a refusal the button opens the fix-it instructions on the same veil, and the flow
    // stays open until they are closed. On the first start it removes the veil and then brings up
    // the system's permission request.
    if (p.micPopupState == KxMicWarningPopup::kStateDenied) {
        if (!p.micPopup) return;
        auto fix = std::make_shared<KxMicFixItPopup>();
        fix->setDelegate(std::static_pointer_cast<KxMicPopupDelegate>(promptDelegateOf(*this, p.delegate)));
        p.micPopup->addSubviewAndFillBounds(fix);
        return;
    }
    if (auto overlay = std::move(p.micPopup)) overlay->removeFromSuperview();
    std::weak_ptr<PurrvoViewController> weak = std::dynamic_pointer_cast<PurrvoViewController>(shared_from_this());
    audio::AudioSession::shared().requestRecordPermission(
        foundation::bindWeak(weak, [](auto& s, bool granted) { s.requestRecordPermissionFirstStartDone(granted); }));
}

void PurrvoViewController::requestRecordPermissionFirstStartDone(bool granted) {
    // recordAudio() returns at once while this is set, so a refusal leaves the screen usable
    // without listening and repeating.
    if (!granted) audioRecordingDisabled_ = true;
    // Stored for a refusal as well as for a grant, since it records that the question was put, not
    // how it was answered.
    foundation::UserDefaults::standard().setBool(true, kRecPermPromptKey);
    prompts().isShowingMicPopup = false;
    initViews();
}

void PurrvoViewController::requestRecordPermissionNotFirstStartDone(bool granted) {
    if (granted) {
        prompts().isShowingMicPopup = false;
        initViews();
        return;
    }
    // A refusal doesn't set up the views yet: isShowingMicPopup stays true, and closeMicPopup()
    // finishes the flow once the warning is dismissed.
    audioRecordingDisabled_ = true;
    std::weak_ptr<PurrvoViewController> weak = std::dynamic_pointer_cast<PurrvoViewController>(shared_from_this());
    foundation::TaskRunner::main().post(foundation::bindWeak(weak, [](auto& s) { s.showMicPopupDialogWarning(); }));
}

void PurrvoViewController::closeMicPopup() {
    auto& p = prompts();
    if (auto overlay = std::move(p.micPopup)) overlay->removeFromSuperview();
    // Cleared before initViews(), so whatever the set-up asks finds the microphone flow finished.
    p.isShowingMicPopup = false;
    initViews();
}

// The fix-it view lies on the warning's veil, so removing that veil takes both away and one ending
// serves both.
void PurrvoViewController::closeMicFixView() { closeMicPopup(); }

// --- the character's answers ---------------------------------------------------------------

void MewzieViewController::childModeSelected() {
    // The mode is stored first, so the controls are updated under child mode rather than under the
    // mode just left.
    KxChildMode::set(true);
    updateControls();
    resumeAnimations();
    showInfoInstructionAlert();
}

void MewzieViewController::childModeNotSelected() { resumeAnimations(); }
