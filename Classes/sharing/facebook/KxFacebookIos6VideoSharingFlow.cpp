/*
 * Publishes a video with the token of an account already on the device. Authorizing chains two
 * access requests through one helper, and publishing then reads the first account's credential and
 * gives its token to a post helper that lives as long as the upload. The link from a finished
 * upload is kept in the flow and is saved and restored with its other data.
 */
#include "Classes/sharing/facebook/KxFacebookIos6VideoSharingFlow.h"

#include "Classes/sharing/device/KxSocialAccountEndpoints.h"
#include "Classes/sharing/feedback/KxBlockProgressTaskFeedback.h"
#include "KxMarketing/UI/KxViewController.h"
#include "platform/foundation/BindWeak.h"
#include "platform/services/ui/AccountStore.h"

KxFacebookIos6VideoSharingFlow::KxFacebookIos6VideoSharingFlow()
    : accountHelper_(std::make_shared<KxIos6AccountHelper>(1)) {}

void KxFacebookIos6VideoSharingFlow::saveDataToDictionary(nlohmann::json& dictionary) const {
    KxAbstractVideoSharingFlow::saveDataToDictionary(dictionary);
    saveProperty(shareLink_, "shareLink", dictionary);
}

void KxFacebookIos6VideoSharingFlow::restoreDataFromDictionary(const nlohmann::json& dictionary) {
    KxAbstractVideoSharingFlow::restoreDataFromDictionary(dictionary);
    // A dictionary without the key leaves the current link as it is.
    if (auto v = loadTextForKey("shareLink", dictionary)) shareLink_ = v;
}

nlohmann::json KxFacebookIos6VideoSharingFlow::readOptions() {
    return {{services::AccountStore::kFacebookAppIdKey, KxSocialAccountEndpoints::facebookAppId().value_or("")},
            {services::AccountStore::kFacebookPermissionsKey, {"email"}}};
}

nlohmann::json KxFacebookIos6VideoSharingFlow::publishOptions() {
    return {{services::AccountStore::kFacebookAppIdKey, KxSocialAccountEndpoints::facebookAppId().value_or("")},
            {services::AccountStore::kFacebookPermissionsKey, {"publish_actions"}},
            {services::AccountStore::kFacebookAudienceKey, services::AccountStore::kFacebookAudienceFriends}};
}

void KxFacebookIos6VideoSharingFlow::authorizeWithFeedback(KxTaskFeedbackPtr feedback,
                                                           std::shared_ptr<KxViewController>) {
    // Held weakly, so that a pending request whose callback refers to the helper does not keep the
    // helper alive.
    std::weak_ptr<KxIos6AccountHelper> weakHelper = accountHelper_;
    // Cancel and error of the first request end the stage, but its finish is not reported: it
    // starts the second request with the caller's own feedback, so onFinish can come only from
    // that one.
    auto first = std::make_shared<KxBlockTaskFeedback>(
        [feedback] {
            if (feedback) feedback->onStart();
        },
        [feedback] {
            if (feedback) feedback->onCancel();
        },
        foundation::bindWeak(
            weakHelper,
            [feedback](auto& helper, const std::any&) { helper.requestAccessWithOptions(publishOptions(), feedback); }),
        [feedback](const foundation::Error& e) {
            if (feedback) feedback->onError(e);
        });
    accountHelper_->requestAccessWithOptions(readOptions(), first);
}

void KxFacebookIos6VideoSharingFlow::publishWithFeedback(KxTaskFeedbackPtr feedback, std::shared_ptr<KxViewController>) {
    const auto accounts = accountHelper_->accounts();
    const auto credential =
        accounts.empty() ? std::nullopt : services::AccountStore::credentialOf(accounts.front());
    // No account, no credential and an empty token all end here, before a post helper exists.
    if (!credential || credential->oauthToken.empty()) {
        if (feedback)
            feedback->onError({KxIos6AccountHelper::kErrorDomain, KxIos6AccountHelper::kNotGrantedCode,
                               "No Facebook account can be used."});
        return;
    }
    auto self = std::static_pointer_cast<KxFacebookIos6VideoSharingFlow>(shared_from_this());
    std::weak_ptr<KxFacebookIos6VideoSharingFlow> weak = self;
    // Drops the helper once the post has ended; weak, because the flow owns the helper that holds
    // this callback.
    auto release = foundation::bindWeak(weak, [](auto& s) { s.postHelper_.reset(); });
    // Held here too: a post that fails at once releases postHelper_.
    auto helper = std::make_shared<KxFacebookVideoPostHelper>();
    // Stored before the post starts, so that cancelPublishing can reach it and a release during
    // postVideo clears it. Stored afterwards, a helper that had already failed would stay behind.
    postHelper_ = helper;
    helper->postVideo(
        shareFile().value_or(""), videoTitle().value_or(""), message().value_or(""), credential->oauthToken,
        KxBlockProgressTaskFeedback::relay(feedback, release, [feedback, weak](const std::any& result) {
            // The link is kept before onFinish is passed on, so a listener that asks for shareLink
            // there gets the new one. A result that is not a string, or a flow already gone,
            // changes no link but is still forwarded.
            auto* link = std::any_cast<std::string>(&result);
            if (auto s = weak.lock(); s && link) s->shareLink_ = *link;
            if (feedback) feedback->onFinish(result);
        }));
}

void KxFacebookIos6VideoSharingFlow::cancelPublishing() {
    // The local copy keeps the helper alive if cancelling makes release reset postHelper_ during
    // the call.
    if (auto helper = postHelper_) helper->cancel();
}
