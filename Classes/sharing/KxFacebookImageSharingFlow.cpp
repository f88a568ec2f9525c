#include "Classes/sharing/KxFacebookImageSharingFlow.h"

#include "Classes/sharing/KxFacebookSdkFlowSupport.h"
#include "Classes/sharing/KxFacebookSdkPostHelper.h"
#include "Classes/sharing/KxFacebookSdkSessionManager.h"
#include "Classes/sharing/KxFacebookSsoManager.h"

KxFacebookImageSharingFlow::KxFacebookImageSharingFlow(std::shared_ptr<KxFacebookSsoManager> facebookSsoManager)
    : facebookSsoManager_(std::move(facebookSsoManager)) {}

KxFacebookImageSharingFlow::~KxFacebookImageSharingFlow() = default;

bool KxFacebookImageSharingFlow::isAvailable() const { return KxFacebookSdkSessionManager::isFacebookAppInstalled(); }

bool KxFacebookImageSharingFlow::shouldAuthorize() const {
    return KxFacebookSdkFlowSupport::shouldAuthorize(facebookSsoManager_);
}

void KxFacebookImageSharingFlow::authorizeWithFeedback(KxTaskFeedbackPtr feedback, std::shared_ptr<KxViewController>) {
    std::weak_ptr<KxSharingFlow> weak = weak_from_this();
    KxFacebookSdkFlowSupport::authorize(facebookSsoManager_, kClassName, std::move(feedback),
                                        [weak] { return !weak.expired(); });
}

void KxFacebookImageSharingFlow::publishWithFeedback(KxTaskFeedbackPtr feedback, std::shared_ptr<KxViewController>) {
    std::weak_ptr<KxFacebookImageSharingFlow> weak =
        std::static_pointer_cast<KxFacebookImageSharingFlow>(shared_from_this());
    KxFacebookSdkFlowSupport::checkThenPost(facebookSsoManager_, feedback, [weak] { return !weak.expired(); },
                                            [weak, feedback] {
                                                auto flow = weak.lock();
                                                if (!flow) return;
                                                flow->publishingTaskFeedback_ = feedback;
                                                flow->postHelper_ = std::make_shared<KxFacebookSdkPostHelper>(
                                                    flow->facebookSsoManager_->sessionManager());
                                                auto helper = flow->postHelper_;
                                                helper->postImage(flow->shareFile().value_or(""), flow->message(),
                                                                  weak);
                                            });
}

void KxFacebookImageSharingFlow::cancelPublishing() {
    if (facebookSsoManager_) facebookSsoManager_->sessionManager()->cancelPermissionRequestConnection();
    if (auto helper = postHelper_) helper->cancelPosting();
}

KxTaskFeedbackPtr KxFacebookImageSharingFlow::endPost() {
    auto f = std::move(publishingTaskFeedback_);
    postHelper_.reset();
    return f;
}

void KxFacebookImageSharingFlow::facebookPostImageProgress(float fraction) {
    if (auto f = publishingTaskFeedback_; f && f->answersProgressChange()) f->onProgressChange(fraction);
}

void KxFacebookImageSharingFlow::facebookPostImageCanceled() {
    if (auto f = endPost()) f->onCancel();
}

void KxFacebookImageSharingFlow::facebookPostImageFinished() {
    if (auto f = endPost()) f->onFinish({});
}

void KxFacebookImageSharingFlow::facebookPostImageFailed(const foundation::Error& error) {
    if (auto f = endPost()) f->onError(error);
}
