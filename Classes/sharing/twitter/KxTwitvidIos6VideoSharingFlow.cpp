/*
 * Supplies the video flow with a KxIos6AccountHelper and KxIos6SharingController sheets, both made
 * with the same argument; the base flow decides when each is used.
 */
#include "Classes/sharing/twitter/KxTwitvidIos6VideoSharingFlow.h"

#include "KxMarketing/UI/KxViewController.h"

KxTwitvidIos6VideoSharingFlow::KxTwitvidIos6VideoSharingFlow()
    : KxTwitvidAccountVideoSharingFlow(std::make_shared<KxIos6AccountHelper>(2)) {}

// The access request carries no options; its outcome goes straight to the feedback the base flow
// built, which continues or ends the authorizing.
void KxTwitvidIos6VideoSharingFlow::requestAccountAccess(KxTaskFeedbackPtr feedback) {
    accountHelper()->requestAccessWithOptions(nullptr, std::move(feedback));
}

void KxTwitvidIos6VideoSharingFlow::postTweet(const std::string& status, const std::string& url,
                                              std::shared_ptr<KxViewController> screen,
                                              std::function<void(bool sent)> completion) {
    // A new controller per tweet.
    postTweetOnSheet(std::make_shared<KxIos6SharingController>(2), status, url, std::move(screen),
                     std::move(completion));
}
