#pragma once

// The flow "FB" among the video flows over the social client: logs in
// through the browser (the share resumes when the login comes back), checks
// the publish permission and posts the video to "me/videos"; afterwards the
// video's page waits for link sharing. Main thread.

#include <memory>
#include <optional>
#include <string>

#include "Classes/sharing/facebook/KxFacebookSdkPostHelperDelegates.h"
#include "Classes/sharing/facebook/KxFacebookSdkSharingFlow.h"
#include "Classes/sharing/flows/KxAbstractVideoSharingFlow.h"

class KxFacebookVideoSharingFlow : public KxFacebookSdkSharingFlow<KxAbstractVideoSharingFlow>,
                                   public KxFacebookSdkPostHelperVideoDelegate {
public:
    static constexpr const char* kClassName = "KxFacebookVideoSharingFlow";

    using KxFacebookSdkSharingFlow::KxFacebookSdkSharingFlow;

    const char* className() const override { return kClassName; }
    void saveDataToDictionary(nlohmann::json& dictionary) const override;
    void restoreDataFromDictionary(const nlohmann::json& dictionary) override;

    bool shouldEditMessage() const override { return true; }
    bool shouldOpenLinkSharing() const override { return true; }
    std::optional<std::string> shareLink() const override { return shareLink_; }

    void facebookPostVideoProgress(float fraction) override { postProgress(fraction); }
    void facebookPostVideoCanceled() override { postCanceled(); }
    void facebookPostVideoFinished(const std::string& url) override;
    void facebookPostVideoFailed(const foundation::Error& error) override { postFailed(error); }

protected:
    void startPost(KxFacebookSdkPostHelper& helper) override;

private:
    std::optional<std::string> shareLink_;
};
