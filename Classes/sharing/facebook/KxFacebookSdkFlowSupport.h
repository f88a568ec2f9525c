#pragma once

// The untyped steps of the three Facebook flows over the social client
// (KxFacebookSdkSharingFlow): whether they must log in, the authorizing
// stage (record the flow's class, leave for the browser, and in this running
// app end the stage when the login comes back or is given up), the
// permission check before a post (a cancelled check reports onCancel) and
// the cancel. Main thread.

#include <functional>
#include <memory>
#include <string>

#include "Classes/sharing/feedback/KxTaskFeedback.h"

class KxFacebookSsoManager;
class KxFacebookSdkPostHelper;
class KxFacebookSdkSessionManager;

namespace KxFacebookSdkFlowSupport {

// Where the Facebook app is installed.
bool isAvailable();

// NO only when the session is valid and holds the publish permission.
bool shouldAuthorize(const std::shared_ptr<KxFacebookSsoManager>& sso);

// `alive` tells whether the flow still wants the outcome.
void authorize(const std::shared_ptr<KxFacebookSsoManager>& sso, const std::string& flowClass,
               KxTaskFeedbackPtr feedback, std::function<bool()> alive);

// onStart, then the permission check; `post` runs when it passes.
void checkThenPost(const std::shared_ptr<KxFacebookSsoManager>& sso, KxTaskFeedbackPtr feedback,
                   std::function<bool()> alive, std::function<void()> post);

// A post helper over the manager's session.
std::shared_ptr<KxFacebookSdkPostHelper> makePostHelper(const std::shared_ptr<KxFacebookSsoManager>& sso);

// Stops the permission check too, so that a cancelled share never posts
// afterwards, and the post under way (`helper` is held while it stops).
void cancel(const std::shared_ptr<KxFacebookSsoManager>& sso, std::shared_ptr<KxFacebookSdkPostHelper> helper);

}  // namespace KxFacebookSdkFlowSupport
