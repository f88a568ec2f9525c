#pragma once

// The "TW" video flow over the device's Twitter account (the newer account service) and the Twitter compose sheet: the video goes to the video host in the
// account's name, then a tweet carries the message and the video's address.
// Main thread.

#include "Classes/sharing/KxIos6SharingController.h"
#include "Classes/sharing/KxIos6AccountHelper.h"
#include "Classes/sharing/KxTwitvidVideoSharingFlowBase.h"

class KxTwitvidIos6VideoSharingFlow : public KxTwitvidVideoSharingFlowBase {
public:
    static constexpr const char* kClassName = "KxTwitvidIos6VideoSharingFlow";

    KxTwitvidIos6VideoSharingFlow();
    const char* className() const override { return kClassName; }
    const std::shared_ptr<KxIos6AccountHelper>& accountHelper() const { return accountHelper_; }

protected:
    bool accountAvailable() const override { return accountHelper_->available(); }
    bool accountAccessGranted() override { return accountHelper_->accessGranted(); }
    void requestAccountAccess(KxTaskFeedbackPtr feedback) override;
    KxTwitterOAuthData makeOAuthData() override { return accountHelper_->requestTwitterOAuthData(); }
    const char* accountErrorDomain() const override;
    void postTweet(const std::string& status, const std::string& url, std::shared_ptr<KxViewController> screen,
                   std::function<void(bool sent)> completion) override;

private:
    std::shared_ptr<KxIos6AccountHelper> accountHelper_;
};
