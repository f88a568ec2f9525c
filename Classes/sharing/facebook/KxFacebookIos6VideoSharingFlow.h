#pragma once

// The "FB" video flow over the device's Facebook account: the authorizing
// stage asks for access twice (read permission "email", then
// "publish_actions" for friends; the stage feedback hears onStart twice),
// the publishing stage uploads the video with the account's token and keeps
// the video page's link for link sharing. No account at publishing time is
// an error (KxIos6AccountAccessErrorDomain, code 1), never an empty token.
// Main thread.

#include <memory>
#include <optional>
#include <string>

#include "Classes/sharing/device/KxIos6AccountHelper.h"
#include "Classes/sharing/facebook/KxFacebookVideoPostHelper.h"
#include "Classes/sharing/flows/KxAbstractVideoSharingFlow.h"

class KxFacebookIos6VideoSharingFlow : public KxAbstractVideoSharingFlow {
public:
    static constexpr const char* kClassName = "KxFacebookIos6VideoSharingFlow";

    KxFacebookIos6VideoSharingFlow();
    const char* className() const override { return kClassName; }
    void saveDataToDictionary(nlohmann::json& dictionary) const override;
    void restoreDataFromDictionary(const nlohmann::json& dictionary) override;

    bool isAvailable() const override { return accountHelper_->available(); }
    bool shouldAuthorize() const override { return true; }
    bool shouldShowAuthorizingView() const override { return true; }
    void authorizeWithFeedback(KxTaskFeedbackPtr feedback, std::shared_ptr<KxViewController> screen) override;
    bool shouldEditMessage() const override { return true; }
    void publishWithFeedback(KxTaskFeedbackPtr feedback, std::shared_ptr<KxViewController> screen) override;
    bool canCancelPublishing() const override { return true; }
    void cancelPublishing() override;
    bool shouldOpenLinkSharing() const override { return true; }
    std::optional<std::string> shareLink() const override { return shareLink_; }

    const std::shared_ptr<KxIos6AccountHelper>& accountHelper() const { return accountHelper_; }
    const std::shared_ptr<KxFacebookVideoPostHelper>& postHelper() const { return postHelper_; }

    // The options of the two access requests.
    static nlohmann::json readOptions();
    static nlohmann::json publishOptions();

private:
    std::optional<std::string> shareLink_;
    std::shared_ptr<KxIos6AccountHelper> accountHelper_;
    std::shared_ptr<KxFacebookVideoPostHelper> postHelper_;
};
