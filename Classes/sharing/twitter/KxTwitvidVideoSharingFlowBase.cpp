/*
 * Takes a video share through two stages that meet in twitterOAuthData_. Authorizing checks the
 * stored agreement, then account access, then makes the signing data, and finishes only if that
 * holds an echo. Publishing uploads the file with the data and, once the address is back, opens
 * the tweet sheet, whose result ends the feedback. Authorizing has to come before each publish,
 * because publishing clears the data. The callbacks that continue the flow hold it weakly and
 * report a cancel when it is gone.
 */
#include "Classes/sharing/twitter/KxTwitvidVideoSharingFlowBase.h"

#include "Classes/sharing/feedback/KxBlockProgressTaskFeedback.h"
#include "Classes/sharing/twitter/KxVazodAgreementHelper.h"
#include "KxMarketing/UI/KxViewController.h"
#include "platform/foundation/BindWeak.h"

namespace {

// Needs a flow owned by a shared_ptr; shared_from_this throws otherwise, so these stages can't run
// from a constructor.
std::weak_ptr<KxTwitvidVideoSharingFlowBase> weakOf(KxTwitvidVideoSharingFlowBase& flow) {
    return std::static_pointer_cast<KxTwitvidVideoSharingFlowBase>(flow.shared_from_this());
}

}  // namespace

void KxTwitvidVideoSharingFlowBase::authorizeWithFeedback(KxTaskFeedbackPtr feedback,
                                                          std::shared_ptr<KxViewController>) {
    if (feedback) feedback->onStart();
    auto agreement = std::make_shared<KxVazodAgreementHelper>();
    if (agreement->hasAgreed()) return continueAuthorizationAfterAgreementWithFeedback(feedback);
    auto weak = weakOf(*this);
    agreement->showAgreementAlertView([weak, feedback](bool agreed) {
        auto self = weak.lock();
        if (!agreed || !self) {
            if (feedback) feedback->onCancel();
            return;
        }
        self->continueAuthorizationAfterAgreementWithFeedback(feedback);
    });
}

void KxTwitvidVideoSharingFlowBase::continueAuthorizationAfterAgreementWithFeedback(KxTaskFeedbackPtr feedback) {
    if (accountAccessGranted()) return continueAuthorizationAfterAccessGrantedWithFeedback(feedback);
    auto weak = weakOf(*this);
    // The start is swallowed because authorizeWithFeedback has already reported it; the other
    // answers are passed on or continue the flow.
    requestAccountAccess(std::make_shared<KxBlockTaskFeedback>(
        [] {},
        [feedback] { if (feedback) feedback->onCancel(); },
        [weak, feedback](const std::any&) {
            if (auto self = weak.lock()) self->continueAuthorizationAfterAccessGrantedWithFeedback(feedback);
            else if (feedback) feedback->onCancel();
        },
        [feedback](const foundation::Error& e) { if (feedback) feedback->onError(e); }));
}

void KxTwitvidVideoSharingFlowBase::continueAuthorizationAfterAccessGrantedWithFeedback(KxTaskFeedbackPtr feedback) {
    // Made anew on each authorizing, replacing what an earlier one left behind.
    twitterOAuthData_ = makeOAuthData();
    if (twitterOAuthData_->echo()) {
        if (feedback) feedback->onFinish(std::any());
        return;
    }
    if (feedback) feedback->onError({accountErrorDomain(), -1000, "No Twitter account could sign the request."});
}

void KxTwitvidVideoSharingFlowBase::publishWithFeedback(KxTaskFeedbackPtr feedback,
                                                        std::shared_ptr<KxViewController> screen) {
    auto weak = weakOf(*this);
    // The screen is held weakly so a long upload doesn't keep it alive; if it has gone by then,
    // postTweet gets a null screen.
    std::weak_ptr<KxViewController> weakScreen = screen;
    auto release = foundation::bindWeak(weak, [](auto& s) { s.postHelper_.reset(); });
    auto progress = KxBlockProgressTaskFeedback::relay(
        feedback, release, [feedback, weak, weakScreen](const std::any& result) {
            auto self = weak.lock();
            // The pointer form of any_cast gives null for a result that isn't a std::string, which
            // ends as a cancel instead of an exception.
            auto* url = std::any_cast<std::string>(&result);
            if (!self || !url) {
                if (feedback) feedback->onCancel();
                return;
            }
            self->continuePublishWithFeedback(feedback, *url, weakScreen.lock());
        });
    const KxTwitterOAuthData data = twitterOAuthData_.value_or(KxTwitterOAuthData());
    // Held here too: an upload that fails at once releases postHelper_.
    auto helper = std::make_shared<KxTwitvidVideoPostHelper>();
    postHelper_ = helper;
    // The title and message land in the form's "message" and "description" fields, in that order.
    helper->uploadVideo(shareFile().value_or(""), videoTitle().value_or(""), message().value_or(""), data, progress);
    // The echo is used once.
    twitterOAuthData_.reset();
}

void KxTwitvidVideoSharingFlowBase::continuePublishWithFeedback(KxTaskFeedbackPtr feedback,
                                                                const std::string& videoUrl,
                                                                std::shared_ptr<KxViewController> screen) {
    postTweet(message().value_or(""), videoUrl, std::move(screen), [feedback](bool sent) {
        if (!feedback) return;
        if (sent) feedback->onFinish(std::any());
        else feedback->onCancel();
    });
}

void KxTwitvidVideoSharingFlowBase::cancelPublishing() {
    // The local copy keeps the helper alive during cancel(), even if the cancel report resets
    // postHelper_ meanwhile.
    if (auto helper = postHelper_) helper->cancel();
}
