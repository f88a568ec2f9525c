#pragma once

// The flow "FB" among the link flows over the social client: logs in through
// the browser, checks the publish permission and posts the link with its
// name, description and picture to "me/feed". Cancelling stops the
// permission check as well as the post. Main thread.

#include <memory>
#include <optional>
#include <string>

#include "Classes/sharing/facebook/KxFacebookSdkPostHelperDelegates.h"
#include "Classes/sharing/facebook/KxFacebookSdkSharingFlow.h"
#include "Classes/sharing/flows/KxAbstractTextSharingFlow.h"

class KxFacebookTextSharingFlow : public KxFacebookSdkSharingFlow<KxAbstractTextSharingFlow>,
                                  public KxFacebookSdkPostHelperTextDelegate {
public:
    static constexpr const char* kClassName = "KxFacebookTextSharingFlow";

    using KxFacebookSdkSharingFlow::KxFacebookSdkSharingFlow;

    const char* className() const override { return kClassName; }
    void saveDataToDictionary(nlohmann::json& dictionary) const override;
    void restoreDataFromDictionary(const nlohmann::json& dictionary) override;

    bool shouldEditMessage() const override { return true; }

    void facebookPostTextProgress(float fraction) override { postProgress(fraction); }
    void facebookPostTextCanceled() override { postCanceled(); }
    void facebookPostTextFinished() override { postFinished({}); }
    void facebookPostTextFailed(const foundation::Error& error) override { postFailed(error); }

    const std::optional<std::string>& linkName() const { return linkName_; }
    void setLinkName(const std::optional<std::string>& v) { linkName_ = v; }
    const std::optional<std::string>& linkDescription() const { return linkDescription_; }
    void setLinkDescription(const std::optional<std::string>& v) { linkDescription_ = v; }
    const std::optional<std::string>& linkPictureUrl() const { return linkPictureUrl_; }
    void setLinkPictureUrl(const std::optional<std::string>& v) { linkPictureUrl_ = v; }

protected:
    void startPost(KxFacebookSdkPostHelper& helper) override;

private:
    std::optional<std::string> linkName_;
    std::optional<std::string> linkDescription_;
    std::optional<std::string> linkPictureUrl_;
};
