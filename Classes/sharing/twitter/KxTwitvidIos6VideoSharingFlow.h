#pragma once

// The "TW" video flow over the device's Twitter account (the newer account
// service) and the Twitter compose sheet: the video goes to the video host in
// the account's name, then a tweet carries the message and the video's
// address. Main thread.

#include "Classes/sharing/device/KxIos6SharingController.h"
#include "Classes/sharing/device/KxIos6AccountHelper.h"
#include "Classes/sharing/twitter/KxTwitvidAccountVideoSharingFlow.h"

class KxTwitvidIos6VideoSharingFlow : public KxTwitvidAccountVideoSharingFlow<KxIos6AccountHelper> {
public:
    static constexpr const char* kClassName = "KxTwitvidIos6VideoSharingFlow";

    KxTwitvidIos6VideoSharingFlow();
    const char* className() const override { return kClassName; }

protected:
    void requestAccountAccess(KxTaskFeedbackPtr feedback) override;
    void postTweet(const std::string& status, const std::string& url, std::shared_ptr<KxViewController> screen,
                   std::function<void(bool sent)> completion) override;
};
