#pragma once

// The flow "YT": a recording to a public video on the user's channel with
// the video host. Authorizing logs in on an in-app page (or renews an
// expired token) and checks that the account has a channel; an account
// without one is logged out and fails with 2001 in
// "KxYouTube6VideoSharingFlowErrorDomain". Publishing runs the resumable
// upload; afterwards the share link (its "https" made "http") and the
// thumbnail address wait for link sharing. Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "Classes/sharing/flows/KxAbstractVideoSharingFlow.h"
#include "Classes/sharing/youtube/KxYouTubeLoginDelegate.h"
#include "Classes/sharing/youtube/KxYouTubeSessionManager.h"
#include "Classes/sharing/youtube/KxYouTubeUploaderDelegate.h"

class KxYouTubeUploader;
class KxYouTubeVideoGaeReporter;
class KxYouTubeWebViewController;

class KxYouTubeVideoSharingFlow : public KxAbstractVideoSharingFlow,
                                  public KxYouTubeLoginDelegate,
                                  public KxYouTubeUploaderDelegate {
public:
    static constexpr const char* kClassName = "KxYouTubeVideoSharingFlow";
    static constexpr const char* kErrorDomain = "KxYouTube6VideoSharingFlowErrorDomain";
    static constexpr long kNoChannelCode = 2001;
    static constexpr const char* kCategory = "Entertainment";

    KxYouTubeVideoSharingFlow();
    ~KxYouTubeVideoSharingFlow() override;

    const char* className() const override { return kClassName; }
    void saveDataToDictionary(nlohmann::json& dictionary) const override;
    void restoreDataFromDictionary(const nlohmann::json& dictionary) override;

    bool shouldAuthorize() const override;
    bool shouldShowAuthorizingView() const override { return true; }
    void authorizeWithFeedback(KxTaskFeedbackPtr feedback, std::shared_ptr<KxViewController> screen) override;
    bool shouldEditMessage() const override { return true; }
    void publishWithFeedback(KxTaskFeedbackPtr feedback, std::shared_ptr<KxViewController> screen) override;
    bool canCancelPublishing() const override { return true; }
    void cancelPublishing() override;
    bool shouldOpenLinkSharing() const override { return true; }
    std::optional<std::string> shareLink() const override { return shareLink_; }

    void continueAuthorizationAfterLoginWithAuthorizationCode(const std::string& code);
    void testUserAccountIfUnlinked(KxTaskFeedbackPtr feedback);

    // --- login page ---
    void youTubeLoginCanceled() override;
    void youTubeLoginSuccess(const std::string& code) override;
    void youTubeLoginError(const foundation::Error& error) override;
    // --- uploader ---
    void youTubeUploadStarted() override;
    void youTubeUploadProgress(float fraction) override;
    void youTubeUploadCanceled() override;
    void youTubeUploadFinished(const std::string& watchUrl, const std::optional<std::string>& thumbnailUrl) override;
    void youTubeUploadError(const foundation::OptError& error) override;

    // --- fields ---
    const std::optional<std::string>& videoThumbnailUrl() const { return videoThumbnailUrl_; }
    const std::string& keywords() const { return keywords_; }
    void setKeywords(const std::string& k) { keywords_ = k; }
    const std::string& category() const { return category_; }
    void setCategory(const std::string& c) { category_ = c; }
    const std::shared_ptr<KxYouTubeVideoGaeReporter>& gaeReporter() const { return gaeReporter_; }
    void setGaeReporter(std::shared_ptr<KxYouTubeVideoGaeReporter> r) { gaeReporter_ = std::move(r); }
    const std::shared_ptr<KxYouTubeSessionManager>& sessionManager() const { return sessionManager_; }
    const std::shared_ptr<KxYouTubeWebViewController>& viewController() const { return viewController_; }
    const std::shared_ptr<KxYouTubeUploader>& uploader() const { return uploader_; }

    // The flow the video factory builds for "YT".
    static std::shared_ptr<KxYouTubeVideoSharingFlow> createForFactory(const std::string& keywords);

private:
    std::shared_ptr<KxYouTubeVideoSharingFlow> self();
    // Dismisses the login page, then runs `then`.
    void dismissLoginPage(std::function<void()> then);
    void endUpload();

    std::optional<std::string> shareLink_;
    std::optional<std::string> videoThumbnailUrl_;
    std::string keywords_;
    std::string category_ = kCategory;
    std::shared_ptr<KxYouTubeVideoGaeReporter> gaeReporter_;
    std::shared_ptr<KxYouTubeSessionManager> sessionManager_;
    std::shared_ptr<KxYouTubeWebViewController> viewController_;
    std::shared_ptr<KxYouTubeUploader> uploader_;
    KxTaskFeedbackPtr loginFeedback_;
    KxTaskFeedbackPtr uploadFeedback_;
};
