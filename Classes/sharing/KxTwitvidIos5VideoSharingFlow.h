#pragma once

// The "TW" video flow over the older Twitter account service and the older tweet sheet: the video goes to the video host in the
// account's name, then a tweet carries the message and the video's address.
// Main thread.

#include "Classes/sharing/KxTwitterSharingController.h"
#include "Classes/sharing/KxTwitterAccountHelper.h"
#include "Classes/sharing/KxTwitvidVideoSharingFlowBase.h"

class KxTwitvidIos5VideoSharingFlow : public KxTwitvidVideoSharingFlowBase {
public:
    static constexpr const char* kClassName = "KxTwitvidIos5VideoSharingFlow";

    KxTwitvidIos5VideoSharingFlow();
    const char* className() const override { return kClassName; }
    const std::shared_ptr<KxTwitterAccountHelper>& accountHelper() const { return accountHelper_; }

protected:
    bool accountAvailable() const override { return accountHelper_->available(); }
    bool accountAccessGranted() override { return accountHelper_->accessGranted(); }
    void requestAccountAccess(KxTaskFeedbackPtr feedback) override;
    KxTwitterOAuthData makeOAuthData() override { return accountHelper_->requestTwitterOAuthData(); }
    const char* accountErrorDomain() const override;
    void postTweet(const std::string& status, const std::string& url, std::shared_ptr<KxViewController> screen,
                   std::function<void(bool sent)> completion) override;

private:
    std::shared_ptr<KxTwitterAccountHelper> accountHelper_;
};
