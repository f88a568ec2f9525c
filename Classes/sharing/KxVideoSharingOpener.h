#pragma once

// The character screen's way into sharing: builds the video flows and the
// video sharing screen for the finished recording and presents it over the
// screen, and, as that sharing screen's delegate, opens the second sharing
// screen for the link of an uploaded video. The app context installs it as
// the character's MewzieSharingScreens. The Facebook single-sign-on manager
// is the app context's (none: flows that need it are not offered). Main
// thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Classes/character/MewzieSharingScreens.h"
#include "Classes/sharing/screen/KxSharingViewController.h"

class KxVideoSharingOpener : public MewzieSharingScreens {
public:
    // The file name a shared video gets ("Mewzie.mp4") and the keywords of
    // a YouTube upload: eleven tags, each followed by ", " but the last (the
    // uploader splits the text there).
    static constexpr const char* kNiceVideoFileName = "Mewzie.mp4";
    static constexpr const char* kYouTubeKeywords =
        "Zibbo, Zibbo the Cat, Zibbo Cat, ZibboCat, cat, funny animation, funny cartoons, Zibo, Zibbo app, Vandrel, "
        "Vandrel Zibbo";

    bool openVideoSharing(MewzieViewController& screen) override;

    // The delegate of a video sharing screen: link sharing after an upload.
    class LinkSharing : public KxSharingViewControllerDelegate {
    public:
        explicit LinkSharing(std::shared_ptr<KxFacebookSsoManager> manager) : manager_(std::move(manager)) {}
        // Builds the link flows for the uploaded video's link ("FB": the
        // link alone, else with the video's title and thumbnail), and
        // presents a link sharing screen over `bySharing`; `completion` runs
        // once it is on. False, opening nothing, when no flow is available
        // or the flow has no link.
        bool openLinkSharingForFlow(const KxSharingFlowPtr& flow, KxSharingViewController& bySharing,
                                    std::function<void()> completion) override;

    private:
        std::shared_ptr<KxFacebookSsoManager> manager_;
    };

    // The app context's Facebook single-sign-on manager, or none.
    static std::shared_ptr<KxFacebookSsoManager> facebookSsoManager();
    // What a video flow published: its title and its thumbnail's address
    // as its saved data gives them (none when it has none).
    static std::optional<std::string> videoTitleOf(const KxSharingFlow& flow);
    static std::optional<std::string> videoThumbnailUrlOf(const KxSharingFlow& flow);
};
