#pragma once

// The older Twitter account service as the older video flow uses it. Its
// availability follows the system version: below 7 a readable account list
// is enough, even an empty one; from 7 on at least one account is needed.
// The access request reports onStart, then onFinish (no object), onError
// with the store's error, or onCancel (refused without an error, or the
// user's "Don't Allow"). Main thread; answers come later on the main loop.

#include <optional>
#include <vector>

#include "Classes/sharing/feedback/KxTaskFeedback.h"
#include "Classes/sharing/twitter/KxTwitterOAuthData.h"
#include "platform/services/ui/AccountStore.h"

class KxTwitterAccountHelper {
public:
    static constexpr const char* kErrorDomain = "KxTwitterAccountAccessErrorDomain";
    static constexpr long kNoOAuthDataCode = -1000;

    bool available();
    void createAccountStoreAndType() { created_ = true; }
    std::vector<services::Account> accounts();
    bool accessGranted() { return !accounts().empty(); }
    void requestAccessWithFeedback(KxTaskFeedbackPtr feedback);
    KxTwitterOAuthData requestTwitterOAuthData();

    // The integer value of the system version text ("7.1" is 7).
    static int systemMajorVersion();

private:
    bool created_ = false;
};
