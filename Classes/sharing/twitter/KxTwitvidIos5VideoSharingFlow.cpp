/*
 * Supplies the video flow with the older account helper and tweet sheet; the base flow decides
 * when access is requested and when the tweet is posted.
 */
#include "Classes/sharing/twitter/KxTwitvidIos5VideoSharingFlow.h"

#include "KxMarketing/UI/KxViewController.h"

KxTwitvidIos5VideoSharingFlow::KxTwitvidIos5VideoSharingFlow()
    : KxTwitvidAccountVideoSharingFlow(std::make_shared<KxTwitterAccountHelper>()) {}

void KxTwitvidIos5VideoSharingFlow::requestAccountAccess(KxTaskFeedbackPtr feedback) {
    accountHelper()->requestAccessWithFeedback(std::move(feedback));
}

// The completion handed to the sheet holds the controller, so this local one outlives the call and
// stays until the tweet is answered.
void KxTwitvidIos5VideoSharingFlow::postTweet(const std::string& status, const std::string& url,
                                              std::shared_ptr<KxViewController> screen,
                                              std::function<void(bool sent)> completion) {
    // A new controller per tweet.
    postTweetOnSheet(std::make_shared<KxTwitterSharingController>(), status, url, std::move(screen),
                     std::move(completion));
}
