#pragma once

// The "TW" video flow over the older Twitter account service and the older
// tweet sheet: the video goes to the video host in the account's name, then a
// tweet carries the message and the video's address. Main thread.

#include "Classes/sharing/twitter/KxTwitterSharingController.h"
#include "Classes/sharing/twitter/KxTwitterAccountHelper.h"
#include "Classes/sharing/twitter/KxTwitvidAccountVideoSharingFlow.h"

class KxTwitvidIos5VideoSharingFlow : public KxTwitvidAccountVideoSharingFlow<KxTwitterAccountHelper> {
public:
    static constexpr const char* kClassName = "KxTwitvidIos5VideoSharingFlow";

    KxTwitvidIos5VideoSharingFlow();
    const char* className() const override { return kClassName; }

protected:
    void requestAccountAccess(KxTaskFeedbackPtr feedback) override;
    void postTweet(const std::string& status, const std::string& url, std::shared_ptr<KxViewController> screen,
                   std::function<void(bool sent)> completion) override;
};
