/*
 * Connects the sharing flow to Renren's login page and to the uploader, and turns their delegate
 * calls into calls on the task feedback. Login and publishing each keep their own feedback and
 * helper object in members. When either ends, the feedback is taken out of its member and the
 * helper released before the result is reported, so a result is reported once and the feedback
 * finds the flow ready for another run. The callbacks hold the flow weakly, so a pending one does
 * not keep it alive.
 */
#include "Classes/sharing/renren/KxRenrenVideoSharingFlow.h"

#include "Classes/sharing/renren/KxRenrenVideoUploader.h"
#include "Classes/sharing/renren/KxRenrenWebViewController.h"

KxRenrenVideoSharingFlow::KxRenrenVideoSharingFlow() : sessionManager_(std::make_shared<KxRenrenSessionManager>()) {}

KxRenrenVideoSharingFlow::~KxRenrenVideoSharingFlow() {
    // The uploader knows the flow only through a weak pointer, which has expired by now, so this
    // cancel stops the request without reporting to the flow.
    if (auto uploader = uploader_) uploader->cancel();
}

std::shared_ptr<KxRenrenVideoSharingFlow> KxRenrenVideoSharingFlow::self() {
    return std::static_pointer_cast<KxRenrenVideoSharingFlow>(shared_from_this());
}

void KxRenrenVideoSharingFlow::authorizeWithFeedback(KxTaskFeedbackPtr feedback,
                                                     std::shared_ptr<KxViewController> screen) {
    if (!screen) {
        if (feedback) feedback->onError({"no screen to present the login from", 1, "no screen"});
        return;
    }
    loginFeedback_ = feedback;
    viewController_ = std::make_shared<KxRenrenWebViewController>(sessionManager_);
    viewController_->useFormSheetOnTabletsElseFlip();
    std::weak_ptr<KxRenrenVideoSharingFlow> weak = self();
    auto page = viewController_;
    // The login starts only once the page is on screen. By then the flow may be gone or may have
    // moved on to another page; in both cases this callback does nothing.
    screen->presentCompatibleViewController(page, true, [weak, page] {
        auto flow = weak.lock();
        if (!flow || flow->viewController_ != page) return;
        if (flow->loginFeedback_) flow->loginFeedback_->onStart();
        page->startLoginWithDelegate(std::weak_ptr<KxRenrenLoginDelegate>(flow));
    });
}

void KxRenrenVideoSharingFlow::endLogin(std::function<void(KxTaskFeedback&)> report) {
    std::weak_ptr<KxRenrenVideoSharingFlow> weak = self();
    auto done = [weak, report] {
        auto flow = weak.lock();
        if (!flow) return;
        // If a second result arrives while the page is being dismissed, its own run of this
        // callback finds no feedback left and reports nothing.
        auto feedback = std::move(flow->loginFeedback_);
        flow->viewController_.reset();
        if (feedback) report(*feedback);
    };
    auto page = viewController_;
    // With no page to dismiss, the result is reported at once.
    if (!page) return done();
    page->dismissCompatibleViewControllerAnimated(true, done);
}

void KxRenrenVideoSharingFlow::renrenLoginSuccess() {
    endLogin([](KxTaskFeedback& f) { f.onFinish({}); });
}

void KxRenrenVideoSharingFlow::renrenLoginCanceled() {
    endLogin([](KxTaskFeedback& f) { f.onCancel(); });
}

void KxRenrenVideoSharingFlow::renrenLoginError(const foundation::Error& error) {
    endLogin([error](KxTaskFeedback& f) { f.onError(error); });
}

void KxRenrenVideoSharingFlow::publishWithFeedback(KxTaskFeedbackPtr feedback, std::shared_ptr<KxViewController>) {
    postFeedback_ = feedback;
    uploader_ = std::make_shared<KxRenrenVideoUploader>();
    // uploadVideo can fail before it returns, for example without a token, and endUpload then
    // clears uploader_. The local copy keeps the object alive until the call is over.
    auto uploader = uploader_;
    uploader->uploadVideo(shareFile().value_or(""), videoTitle().value_or(""), message().value_or(""),
                          std::weak_ptr<KxRenrenVideoUploaderDelegate>(self()));
}

void KxRenrenVideoSharingFlow::cancelPublishing() {
    // The copy protects the uploader in the same way if the cancellation is reported during the
    // call.
    if (auto uploader = uploader_) uploader->cancel();
}

// Empties both members before the caller reports, so a further end of the same upload finds no
// feedback.
KxTaskFeedbackPtr KxRenrenVideoSharingFlow::endUpload() {
    auto f = std::move(postFeedback_);
    uploader_.reset();
    return f;
}

void KxRenrenVideoSharingFlow::renrenVideoUploadStarted() {
    if (auto f = postFeedback_) f->onStart();
}

void KxRenrenVideoSharingFlow::renrenVideoUploadProgress(float progress) {
    if (auto f = postFeedback_; f && f->answersProgressChange()) f->onProgressChange(progress);
}

void KxRenrenVideoSharingFlow::renrenVideoUploadCanceled() {
    if (auto f = endUpload()) f->onCancel();
}

void KxRenrenVideoSharingFlow::renrenVideoUploadFinished() {
    if (auto f = endUpload()) f->onFinish({});
}

void KxRenrenVideoSharingFlow::renrenVideoUploadError(const foundation::Error& error) {
    if (auto f = endUpload()) f->onError(error);
}
