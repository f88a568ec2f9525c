#pragma once

// Builds the link flows of the second sharing screen: "MAIL", "FB", "TW",
// "SW" (without "FB" for a link that Facebook itself produced), each
// available flow with its identifier, the link and its message (group
// "videoLink", "%s" replaced by the link; the link itself where the group
// has no text for the flow; in the mail's HTML body the link is
// HTML-escaped). The mail's subject is the text for "MAILSUBJECT", else the
// video's title. An identifier's flow is the one a creator registered
// with registerFlowCreator (in the current app context) makes, where it is
// available, else its sharing target's own (KxSharingTargets). Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/sharing/flows/KxAbstractSharingFlow.h"

class KxFacebookSsoManager;

class KxTextSharingFlowsFactory {
public:
    struct Request {
        std::optional<std::string> videoTitle;
        std::string link;
        std::optional<std::string> linkPictureUrl;
        std::shared_ptr<KxFacebookSsoManager> facebookSsoManager;
    };
    using Creator = std::function<std::shared_ptr<KxAbstractSharingFlow>(const Request&)>;
    static void registerFlowCreator(const std::string& id, Creator creator);
    // The flow over the device's own account for an identifier ("FB"): used
    // in place of the registered one when the grid allows the system account
    // ("iOSFBSharing") and the flow it makes is available.
    static void registerSystemAccountFlowCreator(const std::string& id, Creator creator);

    static std::vector<KxSharingFlowPtr> createStandardLinkSharingFlowsWithVideoTitle(
        const std::optional<std::string>& videoTitle, const std::string& link,
        const std::optional<std::string>& linkPictureUrl, std::shared_ptr<KxFacebookSsoManager> facebookSsoManager);
    // The video's title, where known, is the mail's subject without a text.
    static std::vector<KxSharingFlowPtr> createStandardLinkSharingFlowsWithLink(
        const std::string& link, const std::optional<std::string>& videoTitle = std::nullopt);

    // Group "videoLink".
    static std::optional<std::string> findMessageForFlowId(const std::string& key);
    // The same with every "%s" replaced by the substitute (the empty text
    // for none).
    static std::optional<std::string> findMessageForFlowIdAndMessageSubtitute(
        const std::string& key, const std::optional<std::string>& substitute);
};
