#pragma once

// The modal screen through which the user shares a finished recording (share
// type 1) or, presented over it after an upload, the uploaded video's link
// (share type 2). It shows one stage view at a time over a dimmed snapshot
// of the screen below, slides them 0.5 s left or right, and lets its state
// machine drive everything else. It keeps the flows' data in
// "kxSharingViewControllerData.plist" in Documents (merged, written
// atomically) so that a share survives the app being closed while the user
// logs in to Facebook, and deletes the exported video when it closes.
//
// Opening it: createVideoSharingScreen() or createLinkSharingScreen() build
// a configured screen, and present() presents it animated over the opener's
// screen (KxVideoSharingOpener does both, for the character screen and for
// the link of an uploaded video). Main thread.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes/sharing/facebook/KxFacebookSsoManager.h"
#include "Classes/sharing/screen/KxSharingScreen.h"
#include "Classes/sharing/views/KxSharingAfterPublishView.h"
#include "Classes/sharing/views/KxSharingAuthorizingView.h"
#include "Classes/sharing/views/KxSharingConvertingView.h"
#include "Classes/sharing/views/KxSharingEditMessageView.h"
#include "Classes/sharing/views/KxSharingMainView.h"
#include "Classes/sharing/views/KxSharingPublishingView.h"
#include "KxMarketing/UI/KxViewController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NamedTouchTargets.h"

class KxSharingPlaybackViewController;
class KxSharingViewController;
class RecordingAnimation;
class SpeakHereController;

// The screen that opens link sharing (the character screen).
class KxSharingViewControllerDelegate {
public:
    virtual ~KxSharingViewControllerDelegate() = default;
    // True when it presented a link-sharing screen over `bySharing` (and will
    // run `completion` once that screen is on); false when there was nothing
    // to share.
    virtual bool openLinkSharingForFlow(const KxSharingFlowPtr& flow, KxSharingViewController& bySharing,
                                        std::function<void()> completion) = 0;
};

class KxSharingViewController : public KxViewController, public KxSharingScreen, public ui::NamedTouchTargets {
public:
    static constexpr const char* kDataFileName = "kxSharingViewControllerData.plist";
    static constexpr double kSlideDuration = 0.5;
    static constexpr double kDimAlpha = 127.0 / 255;

    // What the opener of a video share gives.
    struct VideoSharing {
        std::vector<KxSharingFlowPtr> flows;
        std::shared_ptr<KxFacebookSsoManager> facebookSsoManager;
        std::weak_ptr<KxSharingViewControllerDelegate> delegate;
        std::function<void()> closeBlock;
        // The app came back from the Facebook app: no replay, and the share
        // that was logging in resumes.
        bool singleSignOnStart = false;
        // The replay (skipped in a single-sign-on start or without a
        // recording): the recording animation, the audio controller (must
        // outlive the screen) and the character view's content mode.
        std::shared_ptr<RecordingAnimation> recordingAnimation;
        SpeakHereController* audioController = nullptr;
        ui::ContentMode animationContentMode = ui::ContentMode::ScaleAspectFill;
        // The snapshot of the screen below.
        ui::ImagePtr backgroundImage;
        ui::ContentMode backgroundContentMode = ui::ContentMode::ScaleAspectFill;
    };
    // A video-sharing screen (share type 1) set up as the character screen
    // sets it up: its flows on the main view, Play when it has a replay, the
    // title-and-message edit view, cross-dissolve.
    static std::shared_ptr<KxSharingViewController> createVideoSharingScreen(VideoSharing setup);
    // A link-sharing screen (share type 2) over `flows` for `linkFlow`, with
    // the first screen's background; flip-horizontal; closes itself.
    static std::shared_ptr<KxSharingViewController> createLinkSharingScreen(
        std::vector<KxSharingFlowPtr> flows, KxSharingFlowPtr linkFlow,
        std::shared_ptr<KxFacebookSsoManager> facebookSsoManager, const KxSharingViewController& over,
        bool singleSignOnStart);
    // Presents `screen` animated from `presenting`.
    static void present(const std::shared_ptr<KxSharingViewController>& screen, KxViewController& presenting,
                        std::function<void()> completion = {});

    KxSharingViewController();
    ~KxSharingViewController() override;

    // --- set up by the opener before presenting ---
    void setDelegate(std::weak_ptr<KxSharingViewControllerDelegate> d) { delegate_ = std::move(d); }
    void setCloseBlock(std::function<void()> block) { closeBlock_ = std::move(block); }
    void setShareType(unsigned type) { shareType_ = type; }
    void setFacebookSsoManager(std::shared_ptr<KxFacebookSsoManager> m) { facebookSsoManager_ = std::move(m); }
    void setEventObserver(std::shared_ptr<KxSharingEventObserver> o) { eventObserver_ = std::move(o); }
    void setPlaybackViewController(std::shared_ptr<KxSharingPlaybackViewController> p);
    void setSingleSignOnStart(bool v) { singleSignOnStart_ = v; }
    void setMainView(std::shared_ptr<KxSharingMainView> v) { mainView_ = std::move(v); }
    void setConvertingView(std::shared_ptr<KxSharingConvertingView> v) { convertingView_ = std::move(v); }
    void setEditMessageView(std::shared_ptr<KxSharingEditMessageView> v) { editMessageView_ = std::move(v); }
    void setAuthorizingView(std::shared_ptr<KxSharingAuthorizingView> v) { authorizingView_ = std::move(v); }
    void setPublishingView(std::shared_ptr<KxSharingPublishingView> v) { publishingView_ = std::move(v); }
    void setAfterPublishView(std::shared_ptr<KxSharingAfterPublishView> v) { afterPublishView_ = std::move(v); }
    void addBackgroundImage(ui::ImagePtr image, ui::ContentMode mode);

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    // --- KxSharingScreen ---
    KxUiStateManager& stateManager() override { return *stateManager_; }
    KxUiStatePtr mainState() override { return mainState_; }
    KxUiStatePtr convertingState() override { return convertingState_; }
    KxUiStatePtr editMessageState() override { return editMessageState_; }
    KxUiStatePtr authorizingState() override { return authorizingState_; }
    KxUiStatePtr publishingState() override { return publishingState_; }
    KxUiStatePtr afterPublishState() override { return afterPublishState_; }
    std::shared_ptr<KxSharingEventObserver> eventObserver() override { return eventObserver_; }
    unsigned shareType() const override { return shareType_; }
    KxSharingMainStateView& mainStateView() override { return *mainView_; }
    KxSharingConvertingStateView& convertingStateView() override { return *convertingView_; }
    KxSharingEditMessageStateView& editMessageStateView() override { return *editMessageView_; }
    KxSharingAuthorizingStateView& authorizingStateView() override { return *authorizingView_; }
    KxSharingPublishingStateView& publishingStateView() override { return *publishingView_; }
    KxSharingAfterPublishStateView& afterPublishStateView() override { return *afterPublishView_; }
    void showMainView(Completion completion) override;
    void showConvertingView(Completion completion) override;
    void showEditMessageView(Completion completion) override;
    void showAuthorizingView(bool hidden, Completion completion) override;
    void showPublishingView(bool hidden, Completion completion) override;
    void showAfterPublishView(bool hidden) override;
    void showPlaybackViewWithCcompletion(Completion completion) override;
    void close() override;
    void saveFlowsData() override;
    bool openLinkSharingForFlow(const KxSharingFlowPtr& flow, Completion completion) override;
    std::shared_ptr<KxViewController> flowPresentingViewController() override;

    void restoreFlowsData();

    // Scripted touches: the centre of a flow button of the view on show (by
    // its title, "Photos", or its flow id, "PHOTOS"), "Play", "OK" (the edit
    // view's button) or "close"; none when it is not on show, and none while
    // the age gate covers the main view (the gate's own buttons answer).
    std::optional<ui::Point> pointForTouchTarget(const std::string& name) const override;
    static std::string dataFilePath();

    // --- accessors ---
    const std::shared_ptr<KxSharingMainView>& mainView() const { return mainView_; }
    const std::shared_ptr<KxSharingConvertingView>& convertingView() const { return convertingView_; }
    const std::shared_ptr<KxSharingEditMessageView>& editMessageView() const { return editMessageView_; }
    const std::shared_ptr<KxSharingAuthorizingView>& authorizingView() const { return authorizingView_; }
    const std::shared_ptr<KxSharingPublishingView>& publishingView() const { return publishingView_; }
    const std::shared_ptr<KxSharingAfterPublishView>& afterPublishView() const { return afterPublishView_; }
    KxSharingCommonView* currentView() const { return currentView_.get(); }
    const std::shared_ptr<ui::ImageView>& backgroundView() const { return backgroundView_; }
    const std::shared_ptr<KxSharingPlaybackViewController>& playbackViewController() const { return playback_; }
    const std::shared_ptr<KxFacebookSsoManager>& facebookSsoManager() const { return facebookSsoManager_; }
    bool singleSignOnStart() const { return singleSignOnStart_; }

private:
    void showNextView(const std::shared_ptr<KxSharingCommonView>& view, bool forward, Completion completion);
    void swapWithoutAnimation(const std::shared_ptr<KxSharingCommonView>& view);
    void hideView(KxSharingCommonView& view);
    void showView(const std::shared_ptr<KxSharingCommonView>& view);
    bool resumeFacebookShare();
    std::vector<std::shared_ptr<KxSharingCommonView>> allViews() const;

    std::weak_ptr<KxSharingViewControllerDelegate> delegate_;
    std::function<void()> closeBlock_;
    std::shared_ptr<KxFacebookSsoManager> facebookSsoManager_;
    std::shared_ptr<KxSharingEventObserver> eventObserver_;
    std::shared_ptr<KxSharingPlaybackViewController> playback_;
    unsigned shareType_ = 1;
    bool singleSignOnStart_ = false;
    std::shared_ptr<KxUiStateManager> stateManager_;
    KxUiStatePtr mainState_, convertingState_, editMessageState_, authorizingState_, publishingState_,
        afterPublishState_;
    std::shared_ptr<ui::ImageView> backgroundView_;
    std::shared_ptr<ui::View> dimView_;
    std::shared_ptr<KxSharingMainView> mainView_;
    std::shared_ptr<KxSharingConvertingView> convertingView_;
    std::shared_ptr<KxSharingEditMessageView> editMessageView_;
    std::shared_ptr<KxSharingAuthorizingView> authorizingView_;
    std::shared_ptr<KxSharingPublishingView> publishingView_;
    std::shared_ptr<KxSharingAfterPublishView> afterPublishView_;
    std::shared_ptr<KxSharingCommonView> currentView_;
};
