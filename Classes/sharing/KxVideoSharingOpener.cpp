/*
 * Opens the sharing screens for a recorded video. openVideoSharing gathers flows, audio, animation
 * and a background image from the character screen into one setup and presents the result;
 * LinkSharing later takes a flow that has a link and opens a second screen over the first. Both
 * stages use the same single-sign-on manager, fetched from the context in openVideoSharing. Either
 * returns false when it opens nothing.
 */
#include "Classes/sharing/KxVideoSharingOpener.h"

#include "Classes/character/MewzieViewController.h"
#include "Classes/character/replay/RecordingAnimation.h"
#include "Classes/sharing/flows/KxAbstractVideoSharingFlow.h"
#include "Classes/sharing/flows/KxTextSharingFlowsFactory.h"
#include "Classes/sharing/flows/KxVideoSharingFlowsFactory.h"
#include "KxMarketing/Utils/KxLogSystem.h"
#include "platform/foundation/Context.h"

std::shared_ptr<KxFacebookSsoManager> KxVideoSharingOpener::facebookSsoManager() {
    return foundation::Context::current().find<KxFacebookSsoManager>();
}

bool KxVideoSharingOpener::openVideoSharing(MewzieViewController& screen) {
    // A screen that is not on show cannot present anything.
    if (!screen.isViewLoaded() || !screen.view()->window()) {
        KxLogSystem::LogToFile("Sharing: the character screen is not on show, no sharing screen");
        return false;
    }
    auto manager = facebookSsoManager();
    KxSharingViewController::VideoSharing setup;
    setup.flows = KxVideoSharingFlowsFactory::createStandardVideoSharingFlowsWithNiceVideoFileName(
        kNiceVideoFileName, kYouTubeKeywords, manager);
    setup.facebookSsoManager = manager;
    // The sharing screen holds its delegate weakly; its close block keeps it
    // for as long as the screen can ask.
    auto linkSharing = std::make_shared<LinkSharing>(manager);
    setup.delegate = linkSharing;
    // Held weakly so that the close block doesn't keep the character screen alive; if that screen
    // has gone by then, closing notifies nobody.
    std::weak_ptr<ui::ViewController> weakScreen = screen.weak_from_this();
    setup.closeBlock = [weakScreen, linkSharing] {
        if (auto s = std::dynamic_pointer_cast<MewzieViewController>(weakScreen.lock())) s->onSharingViewClose();
    };
    setup.singleSignOnStart = screen.isSingleSignOnStart();
    // The cast leaves this null when the screen's animation isn't a RecordingAnimation.
    setup.recordingAnimation = std::dynamic_pointer_cast<RecordingAnimation>(screen.recAnimation());
    setup.audioController = screen.audioController();
    setup.animationContentMode = screen.getAnimatedViewContentMode();
    setup.backgroundImage = screen.createImageFromCurrentAnimatedView();
    setup.backgroundContentMode = screen.getAnimatedViewContentMode();
    auto sharing = KxSharingViewController::createVideoSharingScreen(std::move(setup));
    KxSharingViewController::present(sharing, screen);
    return true;
}

// A flow that isn't a video flow yields no title instead of failing, so any sharing flow may be
// passed.
std::optional<std::string> KxVideoSharingOpener::videoTitleOf(const KxSharingFlow& flow) {
    if (auto* video = dynamic_cast<const KxAbstractVideoSharingFlow*>(&flow)) return video->videoTitle();
    return std::nullopt;
}

std::optional<std::string> KxVideoSharingOpener::videoThumbnailUrlOf(const KxSharingFlow& flow) {
    // Flows that learn a thumbnail from their upload keep it in their saved
    // data as "<class>.videoThumbnailUrl".
    nlohmann::json saved = nlohmann::json::object();
    flow.saveDataToDictionary(saved);
    // The class name is part of the key: a flow whose className is "KxTwitvidIos6VideoSharingFlow"
    // is searched for "KxTwitvidIos6VideoSharingFlow.videoThumbnailUrl". The prefix has to match
    // what the flow writes when it saves.
    auto it = saved.find(std::string(flow.className()) + ".videoThumbnailUrl");
    // An empty address counts as none, so callers needn't test for it.
    if (it == saved.end() || !it->is_string() || it->get<std::string>().empty()) return std::nullopt;
    return it->get<std::string>();
}

bool KxVideoSharingOpener::LinkSharing::openLinkSharingForFlow(const KxSharingFlowPtr& flow,
                                                               KxSharingViewController& bySharing,
                                                               std::function<void()> completion) {
    if (!flow) return false;
    const std::optional<std::string> link = flow->shareLink();
    if (!link || link->empty()) return false;
    // The identifier is optional and is compared as such: a flow without one is unequal to
    // Facebook and takes the second branch, which also passes the thumbnail and the manager.
    std::vector<KxSharingFlowPtr> flows =
        flow->id() == std::optional<std::string>(KxSharingFlowId::kFacebook)
            ? KxTextSharingFlowsFactory::createStandardLinkSharingFlowsWithLink(*link, videoTitleOf(*flow))
            : KxTextSharingFlowsFactory::createStandardLinkSharingFlowsWithVideoTitle(
                  videoTitleOf(*flow), *link, videoThumbnailUrlOf(*flow), manager_);
    // On the false returns the completion isn't called; it is handed on only when a screen is
    // presented.
    if (flows.empty()) return false;
    auto linkScreen = KxSharingViewController::createLinkSharingScreen(std::move(flows), flow, manager_, bySharing,
                                                                       bySharing.singleSignOnStart());
    KxSharingViewController::present(linkScreen, bySharing, std::move(completion));
    return true;
}
