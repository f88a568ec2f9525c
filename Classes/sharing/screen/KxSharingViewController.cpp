/*
 * Hosts the stage views and the states that drive them. A state asks for a view through one of the
 * show methods, and the completion it passes starts the stage's task; currentView_ records the
 * view on show and decides slide directions and touch targets. The screen also carries a share
 * across a login in another app: the flows' data goes to a file and the flow classes to the
 * sign-on manager, and viewDidLoad and viewDidAppear pick them up in a single sign-on start. Two
 * factories assemble it, for a video and for a link.
 */
#include "Classes/sharing/screen/KxSharingViewController.h"

#include <filesystem>

#include "Classes/recording/AnimRecording.h"
#include "Classes/sharing/KxAnalyticsSharingEventObserver.h"
#include "Classes/sharing/screen/KxSharingAfterPublishState.h"
#include "Classes/sharing/screen/KxSharingAuthorizingState.h"
#include "Classes/sharing/screen/KxSharingConvertingState.h"
#include "Classes/sharing/screen/KxSharingEditMessageState.h"
#include "Classes/sharing/screen/KxSharingMainState.h"
#include "Classes/sharing/screen/KxSharingPublishingState.h"
#include "Classes/sharing/views/KxSharingEditTitleAndMessageView.h"
#include "Classes/sharing/views/KxSharingPlaybackViewController.h"
#include "KxMarketing/UI/KxPurrvoUtils.h"
#include "KxMarketing/Utils/KxLogSystem.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/BindWeak.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/TaskRunner.h"

namespace {

ui::Rect screenFrame() { return ui::Rect(0, 0, KxPurrvoUtils::realScreenWidth(), KxPurrvoUtils::realScreenHeight()); }

}  // namespace

// Each state gets a plain pointer to this screen, so the screen does not form an ownership cycle
// with the states it holds.
KxSharingViewController::KxSharingViewController() : stateManager_(std::make_shared<KxUiStateManager>()) {
    auto make = [this](auto state) {
        state->setViewController(this);
        return state;
    };
    mainState_ = make(std::make_shared<KxSharingMainState>());
    convertingState_ = make(std::make_shared<KxSharingConvertingState>());
    editMessageState_ = make(std::make_shared<KxSharingEditMessageState>());
    authorizingState_ = make(std::make_shared<KxSharingAuthorizingState>());
    publishingState_ = make(std::make_shared<KxSharingPublishingState>());
    afterPublishState_ = make(std::make_shared<KxSharingAfterPublishState>());
}

// A state can outlive the screen while someone else holds it. Clearing the pointer lets delayed
// calls see that the screen is gone instead of using a dangling address.
KxSharingViewController::~KxSharingViewController() {
    for (const auto& s : {mainState_, convertingState_, editMessageState_, authorizingState_, publishingState_,
                          afterPublishState_})
        std::static_pointer_cast<KxSharingCommonState>(s)->setViewController(nullptr);
}

void KxSharingViewController::setPlaybackViewController(std::shared_ptr<KxSharingPlaybackViewController> p) {
    playback_ = std::move(p);
}

// Entries are null for views that were not set, so callers check each one.
std::vector<std::shared_ptr<KxSharingCommonView>> KxSharingViewController::allViews() const {
    return {mainView_, convertingView_, editMessageView_, authorizingView_, publishingView_, afterPublishView_};
}

void KxSharingViewController::addBackgroundImage(ui::ImagePtr image, ui::ContentMode mode) {
    ui::View* root = view();
    backgroundView_ = std::make_shared<ui::ImageView>(root->bounds());
    backgroundView_->setImage(std::move(image));
    backgroundView_->setContentMode(mode);
    backgroundView_->setClipsToBounds(true);
    // Index 0 puts the image beneath whatever the root view holds already, and the dimming view
    // goes directly above it, so both stay under the stage views.
    root->insertSubviewAt(backgroundView_, 0);
    dimView_ = std::make_shared<ui::View>(root->bounds());
    dimView_->setBackgroundColor(ui::Color::black(kDimAlpha));
    root->insertSubviewAbove(dimView_, backgroundView_.get());
}

void KxSharingViewController::viewDidLoad() {
    view()->setFrame(screenFrame());
    // An observer set beforehand is kept; analytics is the default.
    if (!eventObserver_) eventObserver_ = std::make_shared<KxAnalyticsSharingEventObserver>();
    for (const auto& v : allViews())
        if (v) v->setStateManager(stateManager_);
    if (mainView_) mainView_->setPlayButtonVisible(playback_ != nullptr);
    for (const auto& v : allViews())
        if (v) v->loadViewWithFrame(screenFrame());
    // One first action is fired: the resume sends its own to the authorizing state, otherwise the
    // main state is entered.
    if (resumeFacebookShare()) return;
    stateManager_->fireAction(KxSharingActionEnter, mainState_);
}

// The share that was logging in through the Facebook app resumes, only in a
// start that came back from it: a class recorded by an earlier, abandoned
// login must not publish the next recording. The flows get their saved data
// back in any such start, also when the flow that logged in is not one of
// this screen's: the video screen under a link screen needs its upload's
// link to reopen that screen.
bool KxSharingViewController::resumeFacebookShare() {
    if (!singleSignOnStart_ || !facebookSsoManager_ || !facebookSsoManager_->lastFlowClass() || !mainView_)
        return false;
    restoreFlowsData();
    const std::string cls = *facebookSsoManager_->lastFlowClass();
    KxSharingFlowPtr resumed;
    for (const auto& flow : mainView_->flows())
        if (KxSharingMainView::isFlowOfClass(*flow, cls)) {
            resumed = flow;
            break;
        }
    // The recorded class stays in place on this path, and viewDidAppear depends on that: it
    // reopens the link screen only while the class is still there.
    if (!resumed) return false;
    if (shareType_ == KxShareTypeVideo) {
        // The export of the earlier run is reused only when its file is still
        // there (the export names it only once the video is whole, so an
        // export cut off leaves none); without it the share starts again
        // from the main view.
        auto recording = AnimRecording::sharedRecording();
        std::error_code ec;
        // The error_code form gives false for a missing or unreadable path instead of throwing.
        if (!std::filesystem::is_regular_file(recording->videoRecordingPath(), ec)) {
            KxLogSystem::LogToFile("Sharing: the exported video is gone, the Facebook share is not resumed");
            return false;
        }
        // close() deletes the encoding files only when this flag is set, so the reused export is
        // covered too.
        recording->setIsVideoProcessed(true);
    }
    // Cleared before the action is fired, so the same login is not resumed twice. It also makes
    // viewDidAppear return early, since that needs the class as well.
    facebookSsoManager_->clearLastFlowClass();
    stateManager_->fireAction(KxSharingActionResumePublishing, authorizingState_, resumed);
    return true;
}

void KxSharingViewController::viewDidAppear(bool animated) {
    if (!singleSignOnStart_ || !facebookSsoManager_ || !mainView_) return;
    auto link = facebookSsoManager_->lastLinkFlowClass();
    // Both records are needed: the link class names the flow whose link screen was open, and the
    // last flow class shows that viewDidLoad has not already resumed the share here.
    if (!link || !facebookSsoManager_->lastFlowClass()) return;
    // Used once: the link screen is not reopened whenever this screen
    // appears again (after a replay, or under a later link screen).
    facebookSsoManager_->clearLastLinkFlowClass();
    for (const auto& flow : mainView_->flows())
        if (KxSharingMainView::isFlowOfClass(*flow, *link)) openLinkSharingForFlow(flow, nullptr);
}

bool KxSharingViewController::openLinkSharingForFlow(const KxSharingFlowPtr& flow, Completion completion) {
    if (!flow) return false;
    // In a single sign-on start nothing is recorded, so the link class that viewDidAppear has just
    // cleared is not written back.
    if (!singleSignOnStart_) {
        saveFlowsData();
        // Must follow saveFlowsData, which clears the link class on a video screen; in the other
        // order the class saved here would be lost at once.
        if (facebookSsoManager_) facebookSsoManager_->saveLastLinkFlowClass(std::string(flow->className()));
    }
    // With the delegate gone the answer is false, and the after-publish state then shows its
    // result view instead.
    auto d = delegate_.lock();
    return d && d->openLinkSharingForFlow(flow, *this, std::move(completion));
}

std::string KxSharingViewController::dataFilePath() { return KxUtils::documentsPath(kDataFileName); }

void KxSharingViewController::saveFlowsData() {
    if (!mainView_) return;
    // A video flow about to leave for a login starts a new share: the link
    // screen of an earlier upload must not reopen on the return.
    if (shareType_ == KxShareTypeVideo && facebookSsoManager_) facebookSsoManager_->clearLastLinkFlowClass();
    auto loaded = foundation::PropertyList::readFile(dataFilePath());
    // Starts from what the file holds, so entries that these flows do not write survive. A missing
    // file or one without a dictionary gives an empty start.
    nlohmann::json dictionary = loaded && loaded->is_object() ? *loaded : nlohmann::json::object();
    for (const auto& flow : mainView_->flows()) flow->saveDataToDictionary(dictionary);
    // A failed write is logged and the share goes on.
    if (auto written = foundation::PropertyList::writeFile(dictionary, dataFilePath()); written.isError())
        KxLogSystem::LogToFile("Sharing: the flows' data was not saved: " + written.error().message);
}

void KxSharingViewController::restoreFlowsData() {
    if (!mainView_) return;
    auto loaded = foundation::PropertyList::readFile(dataFilePath());
    // Without a usable file the flows keep the data they have.
    if (!loaded || !loaded->is_object()) return;
    for (const auto& flow : mainView_->flows()) flow->restoreDataFromDictionary(*loaded);
}

std::shared_ptr<KxViewController> KxSharingViewController::flowPresentingViewController() {
    return std::dynamic_pointer_cast<KxViewController>(shared_from_this());
}

// --- view changes ---

void KxSharingViewController::hideView(KxSharingCommonView& v) {
    // The two hooks frame the removal: the first runs while the view is still in place, the second
    // once it is out. A view that does not answer to a hook is skipped.
    if (v.answersToViewWillDisappear()) v.viewWillDisappear();
    v.removeFromSuperview();
    if (v.answersToViewDidDisappear()) v.viewDidDisappear();
}

void KxSharingViewController::showView(const std::shared_ptr<KxSharingCommonView>& v) {
    if (v->answersToViewWillAppear()) v->viewWillAppear();
    view()->addSubview(v);
    if (v->answersToViewDidAppear()) v->viewDidAppear();
}

void KxSharingViewController::swapWithoutAnimation(const std::shared_ptr<KxSharingCommonView>& v) {
    if (currentView_ && currentView_ != v) hideView(*currentView_);
    showView(v);
    currentView_ = v;
}

void KxSharingViewController::showNextView(const std::shared_ptr<KxSharingCommonView>& next, bool forward,
                                           Completion completion) {
    // Without a view to show, the completion is not run either.
    if (!next) return;
    // The first view has nothing to slide against, so it appears at once and the completion runs
    // before this method returns.
    if (!currentView_) {
        swapWithoutAnimation(next);
        if (completion) completion();
        return;
    }
    auto old = currentView_;
    double width = KxPurrvoUtils::realScreenWidth();
    // With a width of 320, forward places the next view at x = 320 and moves both views by -320:
    // the old one from 0 to -320, the next one from 320 to 0. Backward starts the next view at
    // -320 and moves both by +320.
    double dir = forward ? 1 : -1;
    ui::Rect home = next->frame();
    next->setFrame(ui::Rect(home.minX() + dir * width, home.minY(), home.width(), home.height()));
    view()->addSubview(next);
    if (old->answersToViewWillDisappear()) old->viewWillDisappear();
    if (next->answersToViewWillAppear()) next->viewWillAppear();
    // The animation holds both views but not the screen, so a screen closed during the slide can
    // still be destroyed.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    ui::View::animate(
        kSlideDuration,
        [old, next, width, dir] {
            for (const auto& v : {old, next}) {
                ui::Rect f = v->frame();
                v->setFrame(ui::Rect(f.minX() - dir * width, f.minY(), f.width(), f.height()));
            }
        },
        [weak, old, next, width, dir, completion](bool) {
            auto self = std::dynamic_pointer_cast<KxSharingViewController>(weak.lock());
            if (old != next) {
                old->removeFromSuperview();
                ui::Rect f = old->frame();
                // Undoes the slide on the removed view: after a forward move it stands at -320,
                // and adding 320 brings it back to 0. A later slide reads this frame as the view's
                // home position, so a leftover offset would carry over.
                old->setFrame(ui::Rect(f.minX() + dir * width, f.minY(), f.width(), f.height()));
                if (old->answersToViewDidDisappear()) old->viewDidDisappear();
            }
            if (next->answersToViewDidAppear()) next->viewDidAppear();
            // The views' own hooks have run by now; what follows needs the screen.
            if (!self) return;
            // Set before the completion, which may ask for the next view change. Until this point
            // currentView_ still names the old view.
            self->currentView_ = next;
            if (completion) completion();
        });
}

void KxSharingViewController::showMainView(Completion completion) { showNextView(mainView_, false, std::move(completion)); }

void KxSharingViewController::showConvertingView(Completion completion) {
    showNextView(convertingView_, true, std::move(completion));
}

void KxSharingViewController::showEditMessageView(Completion completion) {
    // When the converting stage was skipped, the main view is still the current one, so both count
    // as coming from an earlier stage.
    bool forward = currentView_ == mainView_ || currentView_ == convertingView_;
    showNextView(editMessageView_, forward, std::move(completion));
}

void KxSharingViewController::showAuthorizingView(bool hidden, Completion completion) {
    authorizingView_->setHidden(hidden);
    showNextView(authorizingView_, true, std::move(completion));
}

void KxSharingViewController::showPublishingView(bool hidden, Completion completion) {
    publishingView_->setHidden(hidden);
    // The completion on this path runs inside the call, so publishing can start before the method
    // returns; on the sliding path it waits for the animation to end.
    if (currentView_ && currentView_ == authorizingView_ && !authorizingView_->isHidden()) {
        swapWithoutAnimation(publishingView_);
        if (completion) completion();
        return;
    }
    showNextView(publishingView_, true, std::move(completion));
}

void KxSharingViewController::showAfterPublishView(bool hidden) {
    afterPublishView_->setHidden(hidden);
    swapWithoutAnimation(afterPublishView_);
}

void KxSharingViewController::showPlaybackViewWithCcompletion(Completion completion) {
    // Without a playback screen nothing is presented and the completion is not run. viewDidLoad
    // hides the play button in that case.
    if (!playback_) return;
    playback_->setModalTransitionStyle(ui::ModalTransitionStyle::CrossDissolve);
    presentViewController(playback_, true, std::move(completion));
}

void KxSharingViewController::close() {
    if (shareType_ == KxShareTypeVideo) {
        auto recording = AnimRecording::sharedRecording();
        if (recording->isVideoProcessed()) recording->deleteFilesForVideoEncoding();
    }
    // Alive until the end of this event cycle: the close block usually lets
    // the last reference go.
    auto keep = shared_from_this();
    foundation::TaskRunner::main().post([keep] {});
    // Taken out of the member before it runs, so a second close(), even one made from within the
    // block, finds nothing to call.
    auto block = std::move(closeBlock_);
    closeBlock_ = nullptr;
    if (block) block();
}

// --- opening ---

std::shared_ptr<KxSharingViewController> KxSharingViewController::createVideoSharingScreen(VideoSharing setup) {
    auto screen = std::make_shared<KxSharingViewController>();
    screen->setDelegate(setup.delegate);
    screen->setCloseBlock(std::move(setup.closeBlock));
    screen->setShareType(KxShareTypeVideo);
    screen->setFacebookSsoManager(setup.facebookSsoManager);
    screen->setSingleSignOnStart(setup.singleSignOnStart);
    // Playback needs both the recorded animation and the audio controller, and is left out after a
    // return from a login. viewDidLoad bases the play button on whether it was set.
    if (!setup.singleSignOnStart && setup.recordingAnimation && setup.audioController) {
        auto playback = std::make_shared<KxSharingPlaybackViewController>();
        playback->animationView()->setContentMode(setup.animationContentMode);
        playback->setRecordingAnimation(setup.recordingAnimation);
        playback->setAudioController(setup.audioController);
        screen->setPlaybackViewController(playback);
    }
    screen->setMainView(std::make_shared<KxSharingMainView>(std::move(setup.flows)));
    screen->setConvertingView(std::make_shared<KxSharingConvertingView>());
    screen->setAuthorizingView(std::make_shared<KxSharingAuthorizingView>());
    screen->setEditMessageView(std::make_shared<KxSharingEditTitleAndMessageView>());
    screen->setPublishingView(std::make_shared<KxSharingPublishingView>());
    screen->setAfterPublishView(std::make_shared<KxSharingAfterPublishView>());
    screen->addBackgroundImage(setup.backgroundImage, setup.backgroundContentMode);
    screen->setModalTransitionStyle(ui::ModalTransitionStyle::CrossDissolve);
    return screen;
}

std::shared_ptr<KxSharingViewController> KxSharingViewController::createLinkSharingScreen(
    std::vector<KxSharingFlowPtr> flows, KxSharingFlowPtr linkFlow,
    std::shared_ptr<KxFacebookSsoManager> facebookSsoManager, const KxSharingViewController& over,
    bool singleSignOnStart) {
    // Neither a delegate nor a playback screen is set here. As long as that holds, the play button
    // is hidden and openLinkSharingForFlow answers false, so a published link ends on the result
    // view rather than on a further link screen.
    auto screen = std::make_shared<KxSharingViewController>();
    screen->setShareType(KxShareTypeLink);
    screen->setFacebookSsoManager(std::move(facebookSsoManager));
    screen->setSingleSignOnStart(singleSignOnStart);
    // The screen stores this block itself, so a strong pointer in it would keep the screen alive
    // through its own member.
    std::weak_ptr<ui::ViewController> weak = screen;
    screen->setCloseBlock(foundation::bindWeak(weak, [](auto& s) { s.dismissViewController(true); }));
    auto main = std::make_shared<KxSharingMainView>(std::move(flows));
    main->setLinkSharingFlow(std::move(linkFlow));
    screen->setMainView(main);
    screen->setConvertingView(std::make_shared<KxSharingConvertingView>());
    screen->setEditMessageView(std::make_shared<KxSharingEditMessageView>());
    screen->setAuthorizingView(std::make_shared<KxSharingAuthorizingView>());
    screen->setPublishingView(std::make_shared<KxSharingPublishingView>());
    screen->setAfterPublishView(std::make_shared<KxSharingAfterPublishView>());
    // Takes the picture and its content mode from the screen beneath, so both look alike. If that
    // one has no background view, the image is null and the mode is ScaleAspectFill.
    const auto& bg = over.backgroundView();
    screen->addBackgroundImage(bg ? bg->image() : nullptr, bg ? bg->contentMode() : ui::ContentMode::ScaleAspectFill);
    screen->setModalTransitionStyle(ui::ModalTransitionStyle::FlipHorizontal);
    return screen;
}

void KxSharingViewController::present(const std::shared_ptr<KxSharingViewController>& screen,
                                      KxViewController& presenting, std::function<void()> completion) {
    presenting.presentCompatibleViewController(screen, true, std::move(completion));
}

std::optional<ui::Point> KxSharingViewController::pointForTouchTarget(const std::string& name) const {
    auto centre = [](const ui::View* v) -> std::optional<ui::Point> {
        // A view outside a window or hidden itself cannot be touched, so it gives no point.
        if (!v || !v->window() || v->isHidden()) return std::nullopt;
        return v->convertPointToView(v->bounds().center(), nullptr);
    };
    KxSharingCommonView* current = currentView_.get();
    if (!current) return std::nullopt;
    // The age gate covers the main view: its own buttons answer, as any
    // view on show does, and the buttons beneath it are not there to touch.
    if (current == mainView_.get() && mainView_->ageScreen() && mainView_->ageScreen()->superview())
        return std::nullopt;
    // Tested ahead of the view-specific names, so "close" works for whichever view is current.
    if (name == "close") return centre(current->closeButton());
    if (current == mainView_.get()) {
        if (name == "Play") return centre(mainView_->playButton());
        for (const auto& button : mainView_->buttons()) {
            auto flow = mainView_->flowForButton(*button);
            // A button answers to its title or to its flow's id. A match that is not on show does
            // not end the search, so a later button with the same name can still be found.
            if (button->currentTitle() == name || (flow && flow->id() == name))
                if (auto p = centre(button.get()); p && button->superview()) return p;
        }
    }
    if (current == editMessageView_.get() && name == "OK") return centre(editMessageView_->okButton());
    return std::nullopt;
}
