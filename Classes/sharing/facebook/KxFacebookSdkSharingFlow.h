#pragma once

// The body of the three Facebook flows over the social client, on top of the
// flow kind's base (image, link or video): available where the Facebook app
// is, logs in through the browser, checks the publish permission, then hands
// a fresh post helper to the flow's startPost; the post's outcome comes back
// through postProgress/postCanceled/postFinished/postFailed, which end the
// post and report on the publishing feedback. Cancelling stops the
// permission check as well as the post. Main thread.

#include <any>
#include <memory>
#include <utility>

#include "Classes/sharing/facebook/KxFacebookSdkFlowSupport.h"
#include "Classes/sharing/feedback/KxTaskFeedback.h"
#include "platform/foundation/Error.h"

class KxFacebookSsoManager;
class KxFacebookSdkPostHelper;
class KxViewController;

template <class FlowBase>
class KxFacebookSdkSharingFlow : public FlowBase {
public:
    explicit KxFacebookSdkSharingFlow(std::shared_ptr<KxFacebookSsoManager> facebookSsoManager)
        : facebookSsoManager_(std::move(facebookSsoManager)) {}

    bool isAvailable() const override { return KxFacebookSdkFlowSupport::isAvailable(); }
    bool shouldAuthorize() const override { return KxFacebookSdkFlowSupport::shouldAuthorize(facebookSsoManager_); }
    bool shouldSaveData() const override { return shouldAuthorize(); }
    bool canCancelPublishing() const override { return true; }

    void authorizeWithFeedback(KxTaskFeedbackPtr feedback, std::shared_ptr<KxViewController>) override {
        auto weak = this->weak_from_this();
        KxFacebookSdkFlowSupport::authorize(facebookSsoManager_, this->className(), std::move(feedback),
                                            [weak] { return !weak.expired(); });
    }

    void publishWithFeedback(KxTaskFeedbackPtr feedback, std::shared_ptr<KxViewController>) override {
        std::weak_ptr<KxFacebookSdkSharingFlow> weak =
            std::static_pointer_cast<KxFacebookSdkSharingFlow>(this->shared_from_this());
        KxFacebookSdkFlowSupport::checkThenPost(facebookSsoManager_, feedback, [weak] { return !weak.expired(); },
                                                [weak, feedback] {
                                                    auto flow = weak.lock();
                                                    if (!flow) return;
                                                    flow->publishingTaskFeedback_ = feedback;
                                                    flow->postHelper_ = KxFacebookSdkFlowSupport::makePostHelper(
                                                        flow->facebookSsoManager_);
                                                    auto helper = flow->postHelper_;
                                                    flow->startPost(*helper);
                                                });
    }

    void cancelPublishing() override { KxFacebookSdkFlowSupport::cancel(facebookSsoManager_, postHelper_); }

    const std::shared_ptr<KxFacebookSsoManager>& facebookSsoManager() const { return facebookSsoManager_; }
    const std::shared_ptr<KxFacebookSdkPostHelper>& postHelper() const { return postHelper_; }
    const KxTaskFeedbackPtr& publishingTaskFeedback() const { return publishingTaskFeedback_; }

protected:
    // Starts the flow's kind of post on `helper`, with the flow as its delegate.
    virtual void startPost(KxFacebookSdkPostHelper& helper) = 0;

    // The flow as the post helper's delegate of kind `Delegate`.
    template <class Delegate>
    std::weak_ptr<Delegate> selfAsDelegate() {
        return std::dynamic_pointer_cast<Delegate>(this->shared_from_this());
    }

    void postProgress(float fraction) {
        if (auto f = publishingTaskFeedback_; f && f->answersProgressChange()) f->onProgressChange(fraction);
    }
    void postCanceled() {
        if (auto f = endPost()) f->onCancel();
    }
    void postFinished(const std::any& result) {
        if (auto f = endPost()) f->onFinish(result);
    }
    void postFailed(const foundation::Error& error) {
        if (auto f = endPost()) f->onError(error);
    }

private:
    KxTaskFeedbackPtr endPost() {
        auto f = std::move(publishingTaskFeedback_);
        postHelper_.reset();
        return f;
    }

    KxTaskFeedbackPtr publishingTaskFeedback_;
    std::shared_ptr<KxFacebookSsoManager> facebookSsoManager_;
    std::shared_ptr<KxFacebookSdkPostHelper> postHelper_;
};
