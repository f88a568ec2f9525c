/*
 * Supplies the base video flow with the older Twitter account helper and tweet sheet. It has no
 * publishing steps of its own: the account overrides forward to one helper made in the
 * constructor.
 */
#include "Classes/sharing/KxTwitvidIos5VideoSharingFlow.h"

#include "KxMarketing/UI/KxViewController.h"

KxTwitvidIos5VideoSharingFlow::KxTwitvidIos5VideoSharingFlow() : accountHelper_(std::make_shared<KxTwitterAccountHelper>()) {}

void KxTwitvidIos5VideoSharingFlow::requestAccountAccess(KxTaskFeedbackPtr feedback) { accountHelper_->requestAccessWithFeedback(std::move(feedback)); }

const char* KxTwitvidIos5VideoSharingFlow::accountErrorDomain() const { return KxTwitterAccountHelper::kErrorDomain; }

// No member keeps the sheet's controller; ownership passes to postTweetOnSheet together with the
// completion.
void KxTwitvidIos5VideoSharingFlow::postTweet(const std::string& status, const std::string& url, std::shared_ptr<KxViewController> screen,
                   std::function<void(bool sent)> completion) {
    // A new controller per tweet.
    postTweetOnSheet(std::make_shared<KxTwitterSharingController>(), status, url, std::move(screen), std::move(completion));
}
