#pragma once

// What the three Facebook flows over the social client share: whether they
// must log in, the authorizing stage (record the flow's class, leave for the
// browser, and in this running app end the stage when the login comes back
// or is given up) and the permission check before a post (a cancelled check
// reports onCancel). Main thread.

#include <functional>
#include <memory>
#include <string>

#include "Classes/sharing/KxTaskFeedback.h"

class KxFacebookSsoManager;
class KxFacebookSdkSessionManager;

namespace KxFacebookSdkFlowSupport {

// NO only when the session is valid and holds the publish permission.
bool shouldAuthorize(const std::shared_ptr<KxFacebookSsoManager>& sso);

// `alive` tells whether the flow still wants the outcome.
void authorize(const std::shared_ptr<KxFacebookSsoManager>& sso, const std::string& flowClass,
               KxTaskFeedbackPtr feedback, std::function<bool()> alive);

// onStart, then the permission check; `post` runs when it passes.
void checkThenPost(const std::shared_ptr<KxFacebookSsoManager>& sso, KxTaskFeedbackPtr feedback,
                   std::function<bool()> alive, std::function<void()> post);

}  // namespace KxFacebookSdkFlowSupport
