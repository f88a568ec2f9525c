/*
 * Maps a sharing flow to a pair of words and posts them as the single parameter of an analytics
 * event. The share type gives the key and the flow's identifier gives the value, with the class
 * name or share type deciding where one identifier covers several cases. Choosing a flow and
 * finishing a publish take the same path through send and differ only in the event name; close and
 * play build their parameter directly.
 */
#include "Classes/sharing/KxAnalyticsSharingEventObserver.h"

#include "Classes/sharing/KxSharingExceptions.h"
#include "Classes/sharing/flows/KxSharingClasses.h"
#include "KxMarketing/Analytics/KxAnalitics.h"

namespace {

[[noreturn]] void unknownShareType(unsigned shareType) {
    throw KxInvalidArgumentException("Unknown shareType=" + std::to_string(shareType));
}

// The system-account Facebook flows (and classes derived from them).
bool isSystemAccountFacebookFlow(const KxSharingFlow& flow) {
    // Compares class names through the class table, since these flows share the Facebook
    // identifier with the others and cannot be told apart by it.
    for (const char* base : {"KxFacebookIos6TextSharingFlow", "KxFacebookIos6ImageSharingFlow",
                             "KxFacebookIos6VideoSharingFlow"})
        if (KxSharingClasses::isClassOrDerived(flow.className(), base)) return true;
    return false;
}

void send(const char* event, const KxSharingFlow& flow) {
    // Worked out before the flow's word, so an unknown share type throws even for a test flow that
    // would send nothing.
    const std::string type = KxAnalyticsSharingEventObserver::shareTypeWord(flow.shareType());
    if (auto word = KxAnalyticsSharingEventObserver::eventWordForFlow(flow))
        KxAnalitics::event(event, nlohmann::json{{type, *word}});
}

}  // namespace

std::string KxAnalyticsSharingEventObserver::shareTypeWord(unsigned shareType) {
    switch (shareType) {
    case KxShareTypeImage: return "image";
    case KxShareTypeVideo: return "video";
    case KxShareTypeLink: return "link";
    default: unknownShareType(shareType);
    }
}

// A chosen Twitter video flow, for instance, ends up as "ShareMenuClicked" with {"video":
// "twitterTwitVid"}. A new flow identifier needs a branch here, or selecting that flow throws.
std::optional<std::string> KxAnalyticsSharingEventObserver::eventWordForFlow(const KxSharingFlow& flow) {
    const std::string id = flow.id().value_or(std::string());
    if (id == KxSharingFlowId::kPhotos) return "library";
    if (id == KxSharingFlowId::kMail) return "email";
    if (id == KxSharingFlowId::kFacebook) return isSystemAccountFacebookFlow(flow) ? "facebookIos6" : "facebook";
    if (id == KxSharingFlowId::kTwitter) {
        switch (flow.shareType()) {
        case KxShareTypeImage:
        case KxShareTypeLink: return "twitter";
        case KxShareTypeVideo: return "twitterTwitVid";
        default: unknownShareType(flow.shareType());
        }
    }
    if (id == KxSharingFlowId::kYouTube) return "youtube";
    if (id == KxSharingFlowId::kRenren) return "renren";
    if (id == KxSharingFlowId::kSinaWeibo) return "sinaWeibo";
    if (id == KxSharingFlowId::kTest) return std::nullopt;
    // The message tells a flow without an identifier from one whose identifier is not known.
    throw KxInvalidArgumentException(std::string("Unknown eventName for flow ") + flow.className() + " (" +
                                     (flow.id() ? "\"" + id + "\"" : std::string("no identifier")) + ")");
}

void KxAnalyticsSharingEventObserver::onSharingClose(unsigned shareType) {
    KxAnalitics::event(kClickedEvent, nlohmann::json{{shareTypeWord(shareType), "close"}});
}

void KxAnalyticsSharingEventObserver::onSharingPlayback(unsigned shareType) {
    // Only a video can be played, so any other type is rejected, even the otherwise valid image
    // and link.
    if (shareType != KxShareTypeVideo) unknownShareType(shareType);
    KxAnalitics::event(kClickedEvent, nlohmann::json{{"video", "play"}});
}

void KxAnalyticsSharingEventObserver::onFlowSelect(const KxSharingFlow& flow) { send(kClickedEvent, flow); }

void KxAnalyticsSharingEventObserver::onPublishFinishForFlow(const KxSharingFlow& flow) {
    send(kCompletedEvent, flow);
}
