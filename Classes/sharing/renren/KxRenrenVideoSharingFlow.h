#pragma once

// The flow "RR": a recording to a video on Renren. Authorizing shows
// Renren's login page (its own close button cancels; the authorizing view
// stays hidden); publishing runs the three-step upload, which can be
// cancelled. Main thread.

#include <functional>
#include <memory>

#include "Classes/sharing/flows/KxAbstractVideoSharingFlow.h"
#include "Classes/sharing/renren/KxRenrenLoginDelegate.h"
#include "Classes/sharing/renren/KxRenrenSessionManager.h"
#include "Classes/sharing/renren/KxRenrenVideoUploaderDelegate.h"

class KxRenrenVideoUploader;
class KxRenrenWebViewController;

class KxRenrenVideoSharingFlow : public KxAbstractVideoSharingFlow,
                                 public KxRenrenLoginDelegate,
                                 public KxRenrenVideoUploaderDelegate {
public:
    static constexpr const char* kClassName = "KxRenrenVideoSharingFlow";

    KxRenrenVideoSharingFlow();
    ~KxRenrenVideoSharingFlow() override;

    const char* className() const override { return kClassName; }
    bool shouldAuthorize() const override { return sessionManager_->needToLogin(); }
    bool shouldShowAuthorizingView() const override { return false; }
    bool canCancelAuthorization() const override { return false; }
    void authorizeWithFeedback(KxTaskFeedbackPtr feedback, std::shared_ptr<KxViewController> screen) override;
    bool shouldEditMessage() const override { return true; }
    void publishWithFeedback(KxTaskFeedbackPtr feedback, std::shared_ptr<KxViewController> screen) override;
    bool canCancelPublishing() const override { return true; }
    void cancelPublishing() override;

    // --- login page ---
    void renrenLoginCanceled() override;
    void renrenLoginSuccess() override;
    void renrenLoginError(const foundation::Error& error) override;
    // --- uploader ---
    void renrenVideoUploadStarted() override;
    void renrenVideoUploadProgress(float progress) override;
    void renrenVideoUploadCanceled() override;
    void renrenVideoUploadFinished() override;
    void renrenVideoUploadError(const foundation::Error& error) override;

    const std::shared_ptr<KxRenrenSessionManager>& sessionManager() const { return sessionManager_; }
    const std::shared_ptr<KxRenrenWebViewController>& viewController() const { return viewController_; }
    const std::shared_ptr<KxRenrenVideoUploader>& uploader() const { return uploader_; }

private:
    std::shared_ptr<KxRenrenVideoSharingFlow> self();
    // Dismisses the login page, then reports through `report` to the login
    // feedback and drops the page and the feedback.
    void endLogin(std::function<void(KxTaskFeedback&)> report);
    KxTaskFeedbackPtr endUpload();

    std::shared_ptr<KxRenrenSessionManager> sessionManager_;
    std::shared_ptr<KxRenrenWebViewController> viewController_;
    std::shared_ptr<KxRenrenVideoUploader> uploader_;
    KxTaskFeedbackPtr loginFeedback_;
    KxTaskFeedbackPtr postFeedback_;
};
