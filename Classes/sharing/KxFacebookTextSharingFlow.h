/*
 * Declares a link flow that is also the delegate of its own post helper. The flow owns the helper
 * and gives itself to it by weak pointer, so the two do not keep each other alive. The link
 * details come from the setters or from restored data and are read only after the permission check
 * has passed, so a change made before then still counts. The flow must live in a shared_ptr, which
 * both the login and the publishing step rely on.
 */
#pragma once

// The flow "FB" among the link flows over the social client: logs in through
// the browser, checks the publish permission and posts the link with its
// name, description and picture to "me/feed". Cancelling stops the
// permission check as well as the post. Main thread.

#include <memory>
#include <optional>
#include <string>

#include "Classes/sharing/KxAbstractTextSharingFlow.h"
#include "Classes/sharing/KxFacebookSdkPostHelperDelegates.h"

class KxFacebookSsoManager;
class KxFacebookSdkPostHelper;

class KxFacebookTextSharingFlow : public KxAbstractTextSharingFlow, public KxFacebookSdkPostHelperTextDelegate {
public:
    // Passed to the authorizing stage as the flow's recorded class, so a changed text no longer
    // matches a name stored earlier.
    static constexpr const char* kClassName = "KxFacebookTextSharingFlow";

    explicit KxFacebookTextSharingFlow(std::shared_ptr<KxFacebookSsoManager> facebookSsoManager);
    ~KxFacebookTextSharingFlow() override;

    const char* className() const override { return kClassName; }
    void saveDataToDictionary(nlohmann::json& dictionary) const override;
    void restoreDataFromDictionary(const nlohmann::json& dictionary) override;

    bool isAvailable() const override;
    bool shouldAuthorize() const override;
    // The login leaves for the browser, so the data is saved exactly when a login is needed. With
    // a valid session that holds the publish permission, both answers are false.
    bool shouldSaveData() const override { return shouldAuthorize(); }
    void authorizeWithFeedback(KxTaskFeedbackPtr feedback, std::shared_ptr<KxViewController> screen) override;
    bool shouldEditMessage() const override { return true; }
    void publishWithFeedback(KxTaskFeedbackPtr feedback, std::shared_ptr<KxViewController> screen) override;
    bool canCancelPublishing() const override { return true; }
    void cancelPublishing() override;

    void facebookPostTextProgress(float fraction) override;
    void facebookPostTextCanceled() override;
    void facebookPostTextFinished() override;
    void facebookPostTextFailed(const foundation::Error& error) override;

    const std::optional<std::string>& linkName() const { return linkName_; }
    void setLinkName(const std::optional<std::string>& v) { linkName_ = v; }
    const std::optional<std::string>& linkDescription() const { return linkDescription_; }
    void setLinkDescription(const std::optional<std::string>& v) { linkDescription_ = v; }
    const std::optional<std::string>& linkPictureUrl() const { return linkPictureUrl_; }
    void setLinkPictureUrl(const std::optional<std::string>& v) { linkPictureUrl_ = v; }
    const std::shared_ptr<KxFacebookSdkPostHelper>& postHelper() const { return postHelper_; }

private:
    KxTaskFeedbackPtr endPost();

    std::optional<std::string> linkName_;
    std::optional<std::string> linkDescription_;
    std::optional<std::string> linkPictureUrl_;
    // Set when the permission check has passed and taken out by endPost; while it is null,
    // progress and outcome calls do nothing.
    KxTaskFeedbackPtr publishingTaskFeedback_;
    std::shared_ptr<KxFacebookSsoManager> facebookSsoManager_;
    std::shared_ptr<KxFacebookSdkPostHelper> postHelper_;
};
