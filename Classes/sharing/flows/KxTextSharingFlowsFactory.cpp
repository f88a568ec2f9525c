/*
 * Turns a list of identifiers and one request into link flows that are ready to show, in the order
 * of the list. createFlows asks the registry of the current app context first and the target's row
 * second, then completes each available flow and leaves out the others. The public create
 * functions differ only in the identifiers and request values they pass. Creators have to be
 * registered in the same app context before flows are built.
 */
#include "Classes/sharing/flows/KxTextSharingFlowsFactory.h"

#include "Classes/sharing/KxSharingTexts.h"
#include "Classes/sharing/flows/KxAbstractTextSharingFlow.h"
#include "Classes/sharing/flows/KxSharingFlowCreators.h"
#include "Classes/sharing/flows/KxSharingTargets.h"

namespace flowId = KxSharingFlowId;

namespace {

constexpr const char* kLinkGroup = "videoLink";

using LinkCreators = KxSharingFlowCreators<KxTextSharingFlowsFactory::Request>;

std::vector<KxSharingFlowPtr> createFlows(const std::vector<std::string>& ids,
                                          const KxTextSharingFlowsFactory::Request& request) {
    std::vector<KxSharingFlowPtr> flows;
    for (const std::string& id : ids) {
        const auto* target = KxSharingTargets::withId(id);
        if (target && target->isSupported && !target->isSupported()) continue;
        // A registered flow (the system account's where allowed) first; one
        // that is missing or not available gives way to the target's own.
        std::shared_ptr<KxAbstractSharingFlow> flow = LinkCreators::current().create(id, request);
        if ((!flow || !flow->isAvailable()) && target && target->link) flow = target->link(request);
        const bool html = target && target->htmlLinkMessage;
        const std::string linkInMessage = html ? KxSharingTexts::htmlEscaped(request.link) : request.link;
        // Tested again because an unavailable registered flow is still held here when the target
        // has no link creator, and the target's own flow may be unavailable too.
        if (!flow || !flow->isAvailable()) continue;
        flow->setId(id);
        // Creators return the common base, so the link can be set only on flows that prove to be
        // text flows; another kind is kept with just its message.
        if (auto* text = dynamic_cast<KxAbstractTextSharingFlow*>(flow.get())) text->setShareLink(request.link);
        // Without a text for the flow the message is the link itself.
        flow->setMessage(
            KxTextSharingFlowsFactory::findMessageForFlowIdAndMessageSubtitute(id, linkInMessage).value_or(linkInMessage));
        flows.push_back(flow);
    }
    return flows;
}

}  // namespace

// Registering an identifier again replaces its earlier creator.
void KxTextSharingFlowsFactory::registerFlowCreator(const std::string& id, Creator creator) {
    LinkCreators::current().registerCreator(id, std::move(creator));
}

void KxTextSharingFlowsFactory::registerSystemAccountFlowCreator(const std::string& id, Creator creator) {
    LinkCreators::current().registerSystemAccountCreator(id, std::move(creator));
}

std::optional<std::string> KxTextSharingFlowsFactory::findMessageForFlowId(const std::string& key) {
    return KxSharingTexts::find(kLinkGroup, key);
}

std::optional<std::string> KxTextSharingFlowsFactory::findMessageForFlowIdAndMessageSubtitute(
    const std::string& key, const std::optional<std::string>& substitute) {
    auto text = findMessageForFlowId(key);
    // None is kept apart from an empty text: createFlows puts the link in place of a missing text,
    // but leaves an empty one empty.
    if (!text) return std::nullopt;
    // With the substitute "abc", "Watch %s" becomes "Watch abc".
    return KxSharingTexts::replacingPlaceholder(*text, substitute.value_or(std::string()));
}

std::vector<KxSharingFlowPtr> KxTextSharingFlowsFactory::createStandardLinkSharingFlowsWithVideoTitle(
    const std::optional<std::string>& videoTitle, const std::string& link,
    const std::optional<std::string>& linkPictureUrl, std::shared_ptr<KxFacebookSsoManager> facebookSsoManager) {
    return createFlows({flowId::kMail, flowId::kFacebook, flowId::kTwitter, flowId::kSinaWeibo},
                       Request{videoTitle, link, linkPictureUrl, std::move(facebookSsoManager)});
}

std::vector<KxSharingFlowPtr> KxTextSharingFlowsFactory::createStandardLinkSharingFlowsWithLink(
    const std::string& link, const std::optional<std::string>& videoTitle) {
    // "FB" is left out, so the null manager in this request never reaches the row's Facebook
    // creator.
    return createFlows({flowId::kMail, flowId::kTwitter, flowId::kSinaWeibo},
                       Request{videoTitle, link, std::nullopt, nullptr});
}
