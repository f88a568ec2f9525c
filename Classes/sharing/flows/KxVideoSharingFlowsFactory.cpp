/*
 * Builds the video flows by walking flowOrder and trying two sources for each identifier: the
 * registry of the current app context, then the target's row. Whatever is available gets its
 * identifier, title and message, and the rest is dropped without an error, so the result may be
 * shorter than the order or empty. Texts come from a group of their own, apart from the link
 * texts.
 */
#include "Classes/sharing/flows/KxVideoSharingFlowsFactory.h"

#include "Classes/character/RivuDodiRidi.h"
#include "Classes/sharing/KxSharingTexts.h"
#include "Classes/sharing/flows/KxAbstractVideoSharingFlow.h"
#include "Classes/sharing/flows/KxSharingFlowCreators.h"
#include "Classes/sharing/flows/KxSharingTargets.h"
#include "KxMarketing/Utils/KxStringUtils.h"

namespace flowId = KxSharingFlowId;

namespace {

constexpr const char* kVideoGroup = "video";

using VideoCreators = KxSharingFlowCreators<KxVideoSharingFlowsFactory::Request>;

}  // namespace

void KxVideoSharingFlowsFactory::registerFlowCreator(const std::string& id, Creator creator) {
    VideoCreators::current().registerCreator(id, std::move(creator));
}

void KxVideoSharingFlowsFactory::registerSystemAccountFlowCreator(const std::string& id, Creator creator) {
    VideoCreators::current().registerSystemAccountCreator(id, std::move(creator));
}

std::optional<std::string> KxVideoSharingFlowsFactory::findMessageForFlowId(const std::string& key) {
    return KxSharingTexts::find(kVideoGroup, key);
}

std::vector<std::string> KxVideoSharingFlowsFactory::flowOrder() {
    if (auto* grid = RivuDodiRidi::sharedAppGrid()) {
        const auto& list = grid->shareVideoPriorityList();
        // A missing list and an empty one both mean the default order. The list is returned
        // unchecked: unknown identifiers drop out later, when nothing makes a flow for them, and
        // one named twice is built twice.
        if (list && !list->empty()) return *list;
    }
    // "RR" is not in the default, so its row is used only when the configured list names it.
    return {flowId::kPhotos, flowId::kMail, flowId::kFacebook, flowId::kTwitter, flowId::kYouTube};
}

std::vector<KxSharingFlowPtr> KxVideoSharingFlowsFactory::createStandardVideoSharingFlowsWithNiceVideoFileName(
    const std::string& niceVideoFileName, const std::string& youTubeKeywords,
    std::shared_ptr<KxFacebookSsoManager> facebookSsoManager) {
    // One request serves all identifiers; each creator takes from it what it needs.
    const Request request{niceVideoFileName, youTubeKeywords, std::move(facebookSsoManager)};
    std::vector<KxSharingFlowPtr> flows;
    for (const std::string& id : flowOrder()) {
        const auto* target = KxSharingTargets::withId(id);
        if (target && target->isSupported && !target->isSupported()) continue;
        // A registered flow (the system account's where allowed) first; one
        // that is missing or not available gives way to the target's own.
        std::shared_ptr<KxAbstractSharingFlow> flow = VideoCreators::current().create(id, request);
        if ((!flow || !flow->isAvailable()) && target && target->video) flow = target->video(request);
        // Catches a registered flow that is unavailable and has no built-in replacement, as well
        // as a built-in one that is unavailable.
        if (!flow || !flow->isAvailable()) continue;
        flow->setId(id);
        if (auto* video = dynamic_cast<KxAbstractVideoSharingFlow*>(flow.get())) {
            auto title = findMessageForFlowId("VIDEOTITLE");
            // A title that is missing or that hasText rejects becomes "Video", so the flow is
            // given a title either way.
            video->setVideoTitle(title && KxStringUtils::hasText(*title) ? *title : std::string("Video"));
        }
        // May be none; unlike link flows, a video flow gets no substitute for a missing text.
        flow->setMessage(findMessageForFlowId(id));
        flows.push_back(flow);
    }
    return flows;
}
