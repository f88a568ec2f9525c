/*
 * Holds the constant table that ties each sharing identifier to its flow class names and to the
 * functions that make its flows. The helpers above makeTargets turn a factory's request into a new
 * flow, passing on just the values that flow needs; the table stores the functions, so no flow
 * exists until a creator is called. The flows factories look a row up by identifier and then add
 * the identifier and the message themselves, while KxSharingClasses walks the whole table for the
 * class names.
 */
#include "Classes/sharing/flows/KxSharingTargets.h"

#include <utility>

#include "Classes/sharing/device/KxMailTextSharingFlow.h"
#include "Classes/sharing/device/KxMailVideoSharingFlow.h"
#include "Classes/sharing/device/KxPhotosVideoSharingFlow.h"
#include "Classes/sharing/device/KxSinaWeiboTextSharingFlow.h"
#include "Classes/sharing/facebook/KxFacebookIos6TextSharingFlow.h"
#include "Classes/sharing/facebook/KxFacebookIos6VideoSharingFlow.h"
#include "Classes/sharing/facebook/KxFacebookSsoManager.h"
#include "Classes/sharing/facebook/KxFacebookTextSharingFlow.h"
#include "Classes/sharing/facebook/KxFacebookVideoSharingFlow.h"
#include "Classes/sharing/renren/KxRenrenVideoSharingFlow.h"
#include "Classes/sharing/twitter/KxTwitterIos5TextSharingFlow.h"
#include "Classes/sharing/twitter/KxTwitterIos6TextSharingFlow.h"
#include "Classes/sharing/twitter/KxTwitvidIos5VideoSharingFlow.h"
#include "Classes/sharing/twitter/KxTwitvidIos6VideoSharingFlow.h"
#include "Classes/sharing/youtube/KxYouTubeVideoSharingFlow.h"

namespace {

using VideoRequest = KxVideoSharingFlowsFactory::Request;
using LinkRequest = KxTextSharingFlowsFactory::Request;
using FlowPtr = std::shared_ptr<KxAbstractSharingFlow>;

// These three must match the abstract entries in the KxSharingClasses table letter for letter.
// With a differing name the walk up from a flow class would stop there and never reach
// "KxAbstractSharingFlow".
constexpr const char* kVideo = "KxAbstractVideoSharingFlow";
constexpr const char* kImage = "KxAbstractImageSharingFlow";
constexpr const char* kText = "KxAbstractTextSharingFlow";

// For flows that need nothing from the request when they are made.
template <class Flow, class Request>
FlowPtr newFlow(const Request&) {
    return std::make_shared<Flow>();
}

// The newer account service's flow where it is available, else the older one's.
template <class Newer, class Older, class Request>
FlowPtr newerElseOlder(const Request&) {
    // Availability is asked anew on every call. The older flow is returned untested, so the caller
    // still has to check isAvailable on the result.
    auto newer = std::make_shared<Newer>();
    if (newer->isAvailable()) return newer;
    return std::make_shared<Older>();
}

// The subject is passed on as found, possibly none; unlike the link mail there is no title to fall
// back on.
FlowPtr mailVideo(const VideoRequest& request) {
    auto mail = std::make_shared<KxMailVideoSharingFlow>();
    mail->setNiceShareFileName(request.niceVideoFileName);
    mail->setMailSubject(KxVideoSharingFlowsFactory::findMessageForFlowId("MAILSUBJECT"));
    return mail;
}

FlowPtr mailLink(const LinkRequest& request) {
    auto mail = std::make_shared<KxMailTextSharingFlow>();
    // Without a subject text the mail is headed by the video's title.
    auto subject = KxTextSharingFlowsFactory::findMessageForFlowId("MAILSUBJECT");
    // Presence decides, not content: a subject text that exists but is empty still wins over the
    // title, and with neither the subject is none.
    mail->setMailSubject(subject ? subject : request.videoTitle);
    return mail;
}

FlowPtr facebookVideo(const VideoRequest& request) {
    return std::make_shared<KxFacebookVideoSharingFlow>(request.facebookSsoManager);
}

// Sets only what is particular to Facebook. The link itself, the identifier and the message are
// added by createFlows in the text flows factory after this returns.
FlowPtr facebookLink(const LinkRequest& request) {
    auto facebook = std::make_shared<KxFacebookTextSharingFlow>(request.facebookSsoManager);
    facebook->setLinkName(request.videoTitle);
    facebook->setLinkDescription(KxTextSharingFlowsFactory::findMessageForFlowId(KxSharingFlowId::kFacebook));
    facebook->setLinkPictureUrl(request.linkPictureUrl);
    return facebook;
}

FlowPtr youTubeVideo(const VideoRequest& request) {
    return KxYouTubeVideoSharingFlow::createForFactory(request.youTubeKeywords);
}

// Leaves every creator empty and isSupported unset. The factories test these before calling them,
// so a row needs to fill in only what its target offers.
KxSharingTarget target(const char* id, std::vector<KxSharingTarget::FlowClass> classes) {
    KxSharingTarget row;
    row.id = id;
    row.classes = std::move(classes);
    return row;
}

std::vector<KxSharingTarget> makeTargets() {
    auto photos = target(KxSharingFlowId::kPhotos, {{"KxPhotosVideoSharingFlow", kVideo}});
    // The request type is spelled out because a std::function accepts many callables and gives the
    // compiler nothing to deduce it from.
    photos.video = newFlow<KxPhotosVideoSharingFlow, VideoRequest>;

    auto mail = target(KxSharingFlowId::kMail, {{"KxMailVideoSharingFlow", kVideo}, {"KxMailTextSharingFlow", kText}});
    mail.video = mailVideo;
    mail.link = mailLink;
    // Makes createFlows escape the link before it goes into the message; the share link set on the
    // flow stays unescaped.
    mail.htmlLinkMessage = true;

    auto facebook = target(KxSharingFlowId::kFacebook,
                           {{"KxFacebookVideoSharingFlow", kVideo},     {"KxFacebookTextSharingFlow", kText},
                            {"KxFacebookImageSharingFlow", kImage},     {"KxFacebookIos6VideoSharingFlow", kVideo},
                            {"KxFacebookIos6TextSharingFlow", kText},   {"KxFacebookIos6ImageSharingFlow", kImage}});
    // The function is stored, not its answer, so support is asked each time flows are built. A
    // false answer drops "FB" before the registered creators are tried.
    facebook.isSupported = KxFacebookSsoManager::isFacebookSupported;
    facebook.video = facebookVideo;
    facebook.link = facebookLink;
    // The flows factories do not read the system account fields of a row; these creators count
    // only once registered for "FB" as system account creators.
    facebook.systemAccountVideo = newFlow<KxFacebookIos6VideoSharingFlow, VideoRequest>;
    facebook.systemAccountLink = newFlow<KxFacebookIos6TextSharingFlow, LinkRequest>;

    auto twitter = target(KxSharingFlowId::kTwitter,
                          {{"KxTwitvidIos6VideoSharingFlow", kVideo}, {"KxTwitvidIos5VideoSharingFlow", kVideo},
                           {"KxTwitterIos6TextSharingFlow", kText},   {"KxTwitterIos5TextSharingFlow", kText}});
    // This row has no built-in video or link creator, so the factories yield a "TW" flow only if a
    // creator is registered for that identifier; otherwise it is skipped.
    twitter.deviceAccountVideo = newerElseOlder<KxTwitvidIos6VideoSharingFlow, KxTwitvidIos5VideoSharingFlow, VideoRequest>;
    twitter.deviceAccountLink = newerElseOlder<KxTwitterIos6TextSharingFlow, KxTwitterIos5TextSharingFlow, LinkRequest>;

    auto youTube = target(KxSharingFlowId::kYouTube, {{"KxYouTubeVideoSharingFlow", kVideo}});
    youTube.video = youTubeVideo;

    auto renren = target(KxSharingFlowId::kRenren, {{"KxRenrenVideoSharingFlow", kVideo}});
    renren.video = newFlow<KxRenrenVideoSharingFlow, VideoRequest>;

    auto sinaWeibo = target(KxSharingFlowId::kSinaWeibo, {{"KxSinaWeiboTextSharingFlow", kText}});
    // As with Twitter, the link flow depends on registration. With no video creator of any kind in
    // the row, "SW" in a video order gives nothing unless one is registered elsewhere.
    sinaWeibo.deviceAccountLink = newFlow<KxSinaWeiboTextSharingFlow, LinkRequest>;

    // Has no creators at all; the row makes the class name known, so that KxSharingClasses finds
    // "KxTestSharingFlow" and its image base.
    auto test = target(KxSharingFlowId::kTest, {{"KxTestSharingFlow", kImage}});
    return {photos, mail, facebook, twitter, youTube, renren, sinaWeibo, test};
}

}  // namespace

const std::vector<KxSharingTarget>& KxSharingTargets::all() {
    static const std::vector<KxSharingTarget> rows = makeTargets();
    return rows;
}

// The match is exact, so "mail" does not find "MAIL". The pointer refers into the static table,
// which is not changed once built, so callers may keep it but must not free it.
const KxSharingTarget* KxSharingTargets::withId(const std::string& id) {
    for (const auto& row : all())
        if (row.id == id) return &row;
    return nullptr;
}
