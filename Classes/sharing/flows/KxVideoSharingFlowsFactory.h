#pragma once

// Builds the video flows of the sharing screen, in the configuration's
// order ("iosVideoShare"; by default "PHOTOS", "MAIL", "FB", "TW", "YT"),
// each available flow with its identifier, title ("VIDEOTITLE", else
// "Video") and message (the text for its identifier, group "video"). An
// identifier's flow is the one a creator registered with registerFlowCreator
// (in the current app context) makes, where it is available, else its
// sharing target's own (KxSharingTargets). Unknown identifiers, and "FB"
// where Facebook is not supported, give nothing. Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/sharing/flows/KxAbstractSharingFlow.h"

class KxFacebookSsoManager;

class KxVideoSharingFlowsFactory {
public:
    struct Request {
        std::string niceVideoFileName;
        std::string youTubeKeywords;
        std::shared_ptr<KxFacebookSsoManager> facebookSsoManager;
    };
    // Makes the flow of one identifier, or none.
    using Creator = std::function<std::shared_ptr<KxAbstractSharingFlow>(const Request&)>;
    static void registerFlowCreator(const std::string& id, Creator creator);
    // The flow over the device's own account for an identifier ("FB"): used
    // in place of the registered one when the grid allows the system account
    // ("iOSFBSharing") and the flow it makes is available.
    static void registerSystemAccountFlowCreator(const std::string& id, Creator creator);

    static std::vector<KxSharingFlowPtr> createStandardVideoSharingFlowsWithNiceVideoFileName(
        const std::string& niceVideoFileName, const std::string& youTubeKeywords,
        std::shared_ptr<KxFacebookSsoManager> facebookSsoManager);
    // Group "video".
    static std::optional<std::string> findMessageForFlowId(const std::string& key);
    // The order of flows: the configuration's, else the default.
    static std::vector<std::string> flowOrder();
};
