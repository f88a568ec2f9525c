/*
 * Decides whether a Facebook login is needed, runs it outside the app, and guards each post with a
 * permission check. The functions keep no state: the session and the recorded flow class belong to
 * the manager passed in, and results go to the feedback. A null manager counts as not logged in
 * and makes both stages fail after onStart.
 */
#include "Classes/sharing/facebook/KxFacebookSdkFlowSupport.h"

#include "Classes/sharing/facebook/KxFacebookSdkPostHelper.h"
#include "Classes/sharing/facebook/KxFacebookSdkSessionManager.h"
#include "Classes/sharing/facebook/KxFacebookSsoManager.h"
#include "platform/services/SocialClient.h"

namespace KxFacebookSdkFlowSupport {

bool isAvailable() { return KxFacebookSdkSessionManager::isFacebookAppInstalled(); }

bool shouldAuthorize(const std::shared_ptr<KxFacebookSsoManager>& sso) {
    if (!sso) return true;
    auto& sm = *sso->sessionManager();
    return !(sm.isSessionValid() && sm.hasPublishPermission());
}

void authorize(const std::shared_ptr<KxFacebookSsoManager>& sso, const std::string& flowClass,
               KxTaskFeedbackPtr feedback, std::function<bool()> alive) {
    if (feedback) feedback->onStart();
    if (!sso) {
        if (feedback) feedback->onError(KxFacebookSdkSessionManager::loginFailedError());
        return;
    }
    // Recorded before leaving, because the app may not be running when the login returns; taken
    // back below when leaving fails.
    sso->saveLastFlowClass(flowClass);
    std::weak_ptr<KxFacebookSdkSessionManager> weakSession = sso->sessionManager();
    // Coming back does not prove a login, so the session and its publish permission are tested
    // again. Not returning is a cancel; a session manager that is gone is a failed login.
    const bool left = sso->authorizeOutside([feedback, alive, weakSession](bool returned) {
        if (!feedback || (alive && !alive())) return;
        if (!returned) return feedback->onCancel();
        auto sm = weakSession.lock();
        if (sm && sm->isSessionValid() && sm->hasPublishPermission()) return feedback->onFinish({});
        feedback->onError(KxFacebookSdkSessionManager::loginFailedError());
    });
    if (!left) {
        sso->clearLastFlowClass();
        if (feedback) feedback->onError(KxFacebookSdkSessionManager::loginFailedError());
    }
}

void checkThenPost(const std::shared_ptr<KxFacebookSsoManager>& sso, KxTaskFeedbackPtr feedback,
                   std::function<bool()> alive, std::function<void()> post) {
    if (feedback) feedback->onStart();
    if (!sso) {
        if (feedback) feedback->onError(KxFacebookSdkSessionManager::loginFailedError());
        return;
    }
    sso->sessionManager()->checkForPublishPermissionOnFBAndPublish(
        [feedback, alive, post](const foundation::OptError& error) {
            if (alive && !alive()) return;
            // A cancelled check also arrives as an error, so this test must precede the general
            // one, or the user's cancel would be shown as a failure.
            if (error && error->domain == services::kSocialErrorDomain &&
                error->code == services::kSocialOperationCancelled) {
                if (feedback) feedback->onCancel();
                return;
            }
            if (error) {
                if (feedback) feedback->onError(*error);
                return;
            }
            post();
        });
}

// The manager must not be null: it is dereferenced here without a test.
std::shared_ptr<KxFacebookSdkPostHelper> makePostHelper(const std::shared_ptr<KxFacebookSsoManager>& sso) {
    return std::make_shared<KxFacebookSdkPostHelper>(sso->sessionManager());
}

void cancel(const std::shared_ptr<KxFacebookSsoManager>& sso, std::shared_ptr<KxFacebookSdkPostHelper> helper) {
    // Either step may be the one under way, so both are stopped; a null helper means that no post
    // has begun.
    if (sso) sso->sessionManager()->cancelPermissionRequestConnection();
    if (helper) helper->cancelPosting();
}

}  // namespace KxFacebookSdkFlowSupport
