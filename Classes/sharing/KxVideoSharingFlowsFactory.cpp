/*
 * Builds the list of ways to share a video, in configured order. The list builder makes photo and
 * mail flows directly and asks the registered creators for the others, with built-in classes as
 * fallback for Facebook, YouTube and Renren. Flows that can't be made or aren't available are
 * dropped; the rest get their identifier and message, and video flows a title. Creators have to be
 * registered before the list is built to have a part in it.
 */
#include "Classes/sharing/KxVideoSharingFlowsFactory.h"

#include "Classes/character/RivuDodiRidi.h"
#include "Classes/sharing/KxAbstractVideoSharingFlow.h"
#include "Classes/sharing/KxFacebookSsoManager.h"
#include "Classes/sharing/KxFacebookVideoSharingFlow.h"
#include "Classes/sharing/KxMailVideoSharingFlow.h"
#include "Classes/sharing/KxPhotosVideoSharingFlow.h"
#include "Classes/sharing/KxRenrenVideoSharingFlow.h"
#include "Classes/sharing/KxSharingFlowCreators.h"
#include "Classes/sharing/KxSharingTexts.h"
#include "Classes/sharing/KxYouTubeVideoSharingFlow.h"
#include "KxMarketing/Utils/KxStringUtils.h"

namespace {

constexpr const char* kGroup = "video";

using Creators = KxSharingFlowCreators<KxVideoSharingFlowsFactory::Request>;

}  // namespace

void KxVideoSharingFlowsFactory::registerFlowCreator(const std::string& id, Creator creator) {
    Creators::current().registerCreator(id, std::move(creator));
}

void KxVideoSharingFlowsFactory::registerSystemAccountFlowCreator(const std::string& id, Creator creator) {
    Creators::current().registerSystemAccountCreator(id, std::move(creator));
}

std::optional<std::string> KxVideoSharingFlowsFactory::findMessageForFlowId(const std::string& key) {
    return KxSharingTexts::find(kGroup, key);
}

std::vector<std::string> KxVideoSharingFlowsFactory::flowOrder() {
    // A configured list replaces the built-in order completely, so Renren is offered only if that
    // list names it. A missing grid, an unset list and an empty list all give the built-in five.
    if (auto* grid = RivuDodiRidi::sharedAppGrid()) {
        const auto& list = grid->shareVideoPriorityList();
        if (list && !list->empty()) return *list;
    }
    return {"PHOTOS", "MAIL", "FB", "TW", "YT"};
}

std::vector<KxSharingFlowPtr> KxVideoSharingFlowsFactory::createStandardVideoSharingFlowsWithNiceVideoFileName(
    const std::string& niceVideoFileName, const std::string& youTubeKeywords,
    std::shared_ptr<KxFacebookSsoManager> facebookSsoManager) {
    // The manager is moved into the request, so the Facebook fallback below has to read it from
    // there and not from the parameter.
    const Request request{niceVideoFileName, youTubeKeywords, std::move(facebookSsoManager)};
    std::vector<KxSharingFlowPtr> flows;
    for (const std::string& id : flowOrder()) {
        std::shared_ptr<KxAbstractSharingFlow> flow;
        if (id == KxSharingFlowId::kPhotos) {
            flow = std::make_shared<KxPhotosVideoSharingFlow>();
        } else if (id == KxSharingFlowId::kMail) {
            auto mail = std::make_shared<KxMailVideoSharingFlow>();
            mail->setNiceShareFileName(niceVideoFileName);
            mail->setMailSubject(findMessageForFlowId("MAILSUBJECT"));
            flow = mail;
        } else {
            // Tested before the creators run, so without Facebook support the system account's
            // flow is skipped as well.
            if (id == KxSharingFlowId::kFacebook && !KxFacebookSsoManager::isFacebookSupported()) continue;
            flow = Creators::current().create(id, request);
            // A registered Facebook flow (the system account's) that is not
            // allowed or not available gives way to the social client's.
            if (id == KxSharingFlowId::kFacebook && (!flow || !flow->isAvailable()))
                flow = std::make_shared<KxFacebookVideoSharingFlow>(request.facebookSsoManager);
            else if (!flow && id == KxSharingFlowId::kYouTube)
                flow = KxYouTubeVideoSharingFlow::createForFactory(request.youTubeKeywords);
            else if (!flow && id == KxSharingFlowId::kRenren)
                flow = std::make_shared<KxRenrenVideoSharingFlow>();
            if (!flow) continue;
        }
        // Creators may return a flow they haven't tested, as the Twitter one does with its older
        // variant; this check keeps an unavailable one out of the list.
        if (!flow || !flow->isAvailable()) continue;
        flow->setId(id);
        if (auto* video = dynamic_cast<KxAbstractVideoSharingFlow*>(flow.get())) {
            // The title key goes through the same fallbacks as other keys, so "Video" is used only
            // when the lookup finds nothing or the text found fails hasText.
            auto title = findMessageForFlowId("VIDEOTITLE");
            video->setVideoTitle(title && KxStringUtils::hasText(*title) ? *title : std::string("Video"));
        }
        flow->setMessage(findMessageForFlowId(id));
        flows.push_back(flow);
    }
    return flows;
}
