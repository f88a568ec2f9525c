/*
 * Takes a video share through login, permission check and upload, and keeps the address of the
 * posted video for the link sharing that follows. Login and check are left to the shared support
 * code; when the check passes, a new helper uploads the file and reports back through the delegate
 * methods. These forward progress while the post runs and end it through endPost, which hands over
 * the feedback once. The address is also saved and restored with the flow's other data.
 */
#include "Classes/sharing/KxFacebookVideoSharingFlow.h"

#include "Classes/sharing/KxFacebookSdkFlowSupport.h"
#include "Classes/sharing/KxFacebookSdkPostHelper.h"
#include "Classes/sharing/KxFacebookSdkSessionManager.h"
#include "Classes/sharing/KxFacebookSsoManager.h"

KxFacebookVideoSharingFlow::KxFacebookVideoSharingFlow(std::shared_ptr<KxFacebookSsoManager> facebookSsoManager)
    : facebookSsoManager_(std::move(facebookSsoManager)) {}

KxFacebookVideoSharingFlow::~KxFacebookVideoSharingFlow() = default;

void KxFacebookVideoSharingFlow::saveDataToDictionary(nlohmann::json& dictionary) const {
    KxAbstractVideoSharingFlow::saveDataToDictionary(dictionary);
    saveProperty(shareLink_, "shareLink", dictionary);
}

void KxFacebookVideoSharingFlow::restoreDataFromDictionary(const nlohmann::json& dictionary) {
    KxAbstractVideoSharingFlow::restoreDataFromDictionary(dictionary);
    // A link already held stays when the dictionary gives none.
    if (auto v = loadTextForKey("shareLink", dictionary)) shareLink_ = v;
}

bool KxFacebookVideoSharingFlow::isAvailable() const { return KxFacebookSdkSessionManager::isFacebookAppInstalled(); }

bool KxFacebookVideoSharingFlow::shouldAuthorize() const {
    return KxFacebookSdkFlowSupport::shouldAuthorize(facebookSsoManager_);
}

void KxFacebookVideoSharingFlow::authorizeWithFeedback(KxTaskFeedbackPtr feedback, std::shared_ptr<KxViewController>) {
    // Watched weakly, so waiting for the login does not keep an abandoned flow alive; once it has
    // expired, the outcome is no longer wanted.
    std::weak_ptr<KxSharingFlow> weak = weak_from_this();
    KxFacebookSdkFlowSupport::authorize(facebookSsoManager_, kClassName, std::move(feedback),
                                        [weak] { return !weak.expired(); });
}

void KxFacebookVideoSharingFlow::publishWithFeedback(KxTaskFeedbackPtr feedback, std::shared_ptr<KxViewController>) {
    std::weak_ptr<KxFacebookVideoSharingFlow> weak =
        std::static_pointer_cast<KxFacebookVideoSharingFlow>(shared_from_this());
    KxFacebookSdkFlowSupport::checkThenPost(facebookSsoManager_, feedback, [weak] { return !weak.expired(); },
                                            [weak, feedback] {
                                                // The flow may have gone during the permission
                                                // check; nothing is posted then.
                                                auto flow = weak.lock();
                                                if (!flow) return;
                                                flow->publishingTaskFeedback_ = feedback;
                                                flow->postHelper_ = std::make_shared<KxFacebookSdkPostHelper>(
                                                    flow->facebookSsoManager_->sessionManager());
                                                // Held locally because endPost drops the member,
                                                // which could destroy the helper inside its own
                                                // postVideo call.
                                                auto helper = flow->postHelper_;
                                                helper->postVideo(flow->shareFile().value_or(""), flow->videoTitle(),
                                                                  flow->message(), weak);
                                            });
}

void KxFacebookVideoSharingFlow::cancelPublishing() {
    // Both stages are cancelled, since a share may still be in its permission check, when no
    // helper for it exists yet.
    if (facebookSsoManager_) facebookSsoManager_->sessionManager()->cancelPermissionRequestConnection();
    if (auto helper = postHelper_) helper->cancelPosting();
}

KxTaskFeedbackPtr KxFacebookVideoSharingFlow::endPost() {
    // Takes the feedback out and leaves null behind, so a late second outcome is not reported. The
    // helper goes too, and the next post makes its own.
    auto f = std::move(publishingTaskFeedback_);
    postHelper_.reset();
    return f;
}

void KxFacebookVideoSharingFlow::facebookPostVideoProgress(float fraction) {
    if (auto f = publishingTaskFeedback_; f && f->answersProgressChange()) f->onProgressChange(fraction);
}

void KxFacebookVideoSharingFlow::facebookPostVideoCanceled() {
    if (auto f = endPost()) f->onCancel();
}

void KxFacebookVideoSharingFlow::facebookPostVideoFinished(const std::string& url) {
    // Stored before the feedback is told, so code run by onFinish can already read the address
    // through shareLink().
    shareLink_ = url;
    if (auto f = endPost()) f->onFinish(std::any(url));
}

void KxFacebookVideoSharingFlow::facebookPostVideoFailed(const foundation::Error& error) {
    if (auto f = endPost()) f->onError(error);
}
