/*
 * Supplies the base video flow with the newer account helper and compose sheet. The account
 * overrides forward to one helper made in the constructor, so access and OAuth data come from the
 * same object.
 */
#include "Classes/sharing/KxTwitvidIos6VideoSharingFlow.h"

#include "KxMarketing/UI/KxViewController.h"

KxTwitvidIos6VideoSharingFlow::KxTwitvidIos6VideoSharingFlow() : accountHelper_(std::make_shared<KxIos6AccountHelper>(2)) {}

// Access is requested without options, hence the null first argument.
void KxTwitvidIos6VideoSharingFlow::requestAccountAccess(KxTaskFeedbackPtr feedback) { accountHelper_->requestAccessWithOptions(nullptr, std::move(feedback)); }

const char* KxTwitvidIos6VideoSharingFlow::accountErrorDomain() const { return KxIos6AccountHelper::kErrorDomain; }

void KxTwitvidIos6VideoSharingFlow::postTweet(const std::string& status, const std::string& url, std::shared_ptr<KxViewController> screen,
                   std::function<void(bool sent)> completion) {
    // A new controller per tweet.
    postTweetOnSheet(std::make_shared<KxIos6SharingController>(2), status, url, std::move(screen), std::move(completion));
}
