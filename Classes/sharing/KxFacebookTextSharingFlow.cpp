/*
 * Carries a link post from login to outcome. The shared support code does the login and the
 * permission check, a helper made for this one post sends it, and the helper's delegate calls are
 * passed on to the caller's feedback. Feedback and helper are stored once the check has passed,
 * and the three outcomes go through endPost, which lets go of both before anything is reported.
 * The callbacks hold the flow weakly, so a flow that is gone by then posts nothing.
 */
#include "Classes/sharing/KxFacebookTextSharingFlow.h"

#include "Classes/sharing/KxFacebookSdkFlowSupport.h"
#include "Classes/sharing/KxFacebookSdkPostHelper.h"
#include "Classes/sharing/KxFacebookSdkSessionManager.h"
#include "Classes/sharing/KxFacebookSsoManager.h"

KxFacebookTextSharingFlow::KxFacebookTextSharingFlow(std::shared_ptr<KxFacebookSsoManager> facebookSsoManager)
    : facebookSsoManager_(std::move(facebookSsoManager)) {}

KxFacebookTextSharingFlow::~KxFacebookTextSharingFlow() = default;

void KxFacebookTextSharingFlow::saveDataToDictionary(nlohmann::json& dictionary) const {
    KxAbstractTextSharingFlow::saveDataToDictionary(dictionary);
    saveProperty(linkName_, "linkName", dictionary);
    saveProperty(linkDescription_, "linkDescription", dictionary);
    saveProperty(linkPictureUrl_, "linkPictureUrl", dictionary);
}

void KxFacebookTextSharingFlow::restoreDataFromDictionary(const nlohmann::json& dictionary) {
    KxAbstractTextSharingFlow::restoreDataFromDictionary(dictionary);
    // A value that cannot be loaded leaves the current one as it is, so restoring adds to the flow
    // rather than clearing it.
    if (auto v = loadTextForKey("linkName", dictionary)) linkName_ = v;
    if (auto v = loadTextForKey("linkDescription", dictionary)) linkDescription_ = v;
    if (auto v = loadTextForKey("linkPictureUrl", dictionary)) linkPictureUrl_ = v;
}

bool KxFacebookTextSharingFlow::isAvailable() const { return KxFacebookSdkSessionManager::isFacebookAppInstalled(); }

bool KxFacebookTextSharingFlow::shouldAuthorize() const {
    return KxFacebookSdkFlowSupport::shouldAuthorize(facebookSsoManager_);
}

void KxFacebookTextSharingFlow::authorizeWithFeedback(KxTaskFeedbackPtr feedback, std::shared_ptr<KxViewController>) {
    std::weak_ptr<KxSharingFlow> weak = weak_from_this();
    KxFacebookSdkFlowSupport::authorize(facebookSsoManager_, kClassName, std::move(feedback),
                                        [weak] { return !weak.expired(); });
}

void KxFacebookTextSharingFlow::publishWithFeedback(KxTaskFeedbackPtr feedback, std::shared_ptr<KxViewController>) {
    // shared_from_this throws unless a shared_ptr owns the flow. The weak pointer serves as the
    // sign of life, the way back into the flow and the helper's delegate.
    std::weak_ptr<KxFacebookTextSharingFlow> weak =
        std::static_pointer_cast<KxFacebookTextSharingFlow>(shared_from_this());
    KxFacebookSdkFlowSupport::checkThenPost(facebookSsoManager_, feedback, [weak] { return !weak.expired(); },
                                            [weak, feedback] {
                                                auto flow = weak.lock();
                                                if (!flow) return;
                                                flow->publishingTaskFeedback_ = feedback;
                                                flow->postHelper_ = std::make_shared<KxFacebookSdkPostHelper>(
                                                    flow->facebookSsoManager_->sessionManager());
                                                // The local copy keeps the helper alive through the
                                                // call: an outcome reported before postText returns
                                                // would reset postHelper_ in endPost.
                                                auto helper = flow->postHelper_;
                                                helper->postText(flow->message(), flow->shareLink(), flow->linkName_,
                                                                 flow->linkDescription_, flow->linkPictureUrl_, weak);
                                            });
}

void KxFacebookTextSharingFlow::cancelPublishing() {
    // The check goes too: a cancelled share must not post afterwards.
    if (facebookSsoManager_) facebookSsoManager_->sessionManager()->cancelPermissionRequestConnection();
    // Copied for the same reason: a cancel reported at once resets postHelper_ while cancelPosting
    // is still running.
    if (auto helper = postHelper_) helper->cancelPosting();
}

KxTaskFeedbackPtr KxFacebookTextSharingFlow::endPost() {
    // The move leaves the member null, so a second outcome for the same post finds no feedback and
    // reports nothing. Both members are cleared before the feedback is called, so a new share
    // started from there is not wiped out afterwards.
    auto f = std::move(publishingTaskFeedback_);
    postHelper_.reset();
    return f;
}

void KxFacebookTextSharingFlow::facebookPostTextProgress(float fraction) {
    if (auto f = publishingTaskFeedback_; f && f->answersProgressChange()) f->onProgressChange(fraction);
}

void KxFacebookTextSharingFlow::facebookPostTextCanceled() {
    if (auto f = endPost()) f->onCancel();
}

void KxFacebookTextSharingFlow::facebookPostTextFinished() {
    if (auto f = endPost()) f->onFinish({});
}

void KxFacebookTextSharingFlow::facebookPostTextFailed(const foundation::Error& error) {
    if (auto f = endPost()) f->onError(error);
}
