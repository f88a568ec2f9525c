/*
 * Declares a video flow that acts as delegate to the helper it owns, and whose share link is a
 * result rather than an input. The link is empty until a post finishes or saved data brings one
 * back, and a later post replaces it. The helper and the feedback belong to a single post and are
 * dropped together when it ends. Keep the flow in a shared_ptr, since publishing takes a shared
 * pointer to itself.
 */
#pragma once

// The flow "FB" among the video flows over the social client: logs in
// through the browser (the share resumes when the login comes back), checks
// the publish permission and posts the video to "me/videos"; afterwards the
// video's page waits for link sharing. Main thread.

#include <memory>
#include <optional>
#include <string>

#include "Classes/sharing/KxAbstractVideoSharingFlow.h"
#include "Classes/sharing/KxFacebookSdkPostHelperDelegates.h"

class KxFacebookSsoManager;
class KxFacebookSdkPostHelper;

class KxFacebookVideoSharingFlow : public KxAbstractVideoSharingFlow, public KxFacebookSdkPostHelperVideoDelegate {
public:
    // Given to the authorizing stage as the class to record, so it should stay the same from one
    // release to the next.
    static constexpr const char* kClassName = "KxFacebookVideoSharingFlow";

    explicit KxFacebookVideoSharingFlow(std::shared_ptr<KxFacebookSsoManager> facebookSsoManager);
    ~KxFacebookVideoSharingFlow() override;

    const char* className() const override { return kClassName; }
    void saveDataToDictionary(nlohmann::json& dictionary) const override;
    void restoreDataFromDictionary(const nlohmann::json& dictionary) override;

    bool isAvailable() const override;
    bool shouldAuthorize() const override;
    // Data needs saving only when the share must leave for a login; if the session can already
    // publish, the share goes on without it.
    bool shouldSaveData() const override { return shouldAuthorize(); }
    void authorizeWithFeedback(KxTaskFeedbackPtr feedback, std::shared_ptr<KxViewController> screen) override;
    bool shouldEditMessage() const override { return true; }
    void publishWithFeedback(KxTaskFeedbackPtr feedback, std::shared_ptr<KxViewController> screen) override;
    bool canCancelPublishing() const override { return true; }
    void cancelPublishing() override;
    bool shouldOpenLinkSharing() const override { return true; }
    // Gives the address of the posted video, not of the local file; none before a post has
    // finished, unless restored.
    std::optional<std::string> shareLink() const override { return shareLink_; }

    void facebookPostVideoProgress(float fraction) override;
    void facebookPostVideoCanceled() override;
    void facebookPostVideoFinished(const std::string& url) override;
    void facebookPostVideoFailed(const foundation::Error& error) override;

    const std::shared_ptr<KxFacebookSsoManager>& facebookSsoManager() const { return facebookSsoManager_; }
    const std::shared_ptr<KxFacebookSdkPostHelper>& postHelper() const { return postHelper_; }
    const KxTaskFeedbackPtr& publishingTaskFeedback() const { return publishingTaskFeedback_; }

private:
    KxTaskFeedbackPtr endPost();

    std::optional<std::string> shareLink_;
    // Present from the passed permission check until the outcome; progress calls read it without
    // taking it.
    KxTaskFeedbackPtr publishingTaskFeedback_;
    std::shared_ptr<KxFacebookSsoManager> facebookSsoManager_;
    std::shared_ptr<KxFacebookSdkPostHelper> postHelper_;
};
