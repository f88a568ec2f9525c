#pragma once

// The device's Facebook (type 1) or Twitter (type 2) accounts as the sharing
// flows use them: availability, the accounts the app may use, the access
// request (the user's "Don't Allow", code 7, is a cancel) and the OAuth Echo
// of the first Twitter account. Another type is a programming error
// ("Unknown account type %lu"), raised when the store or the availability is
// first needed. Main thread; access answers arrive later on the main loop.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Classes/sharing/feedback/KxTaskFeedback.h"
#include "Classes/sharing/twitter/KxTwitterOAuthData.h"
#include "platform/services/ui/AccountStore.h"

class KxIos6AccountHelper {
public:
    static constexpr const char* kErrorDomain = "KxIos6AccountAccessErrorDomain";
    static constexpr long kNotGrantedCode = 1;
    static constexpr long kNoOAuthDataCode = -1000;
    static constexpr long kUserDeniedCode = 7;

    explicit KxIos6AccountHelper(unsigned long accountTypeIdentifier);

    unsigned long accountTypeIdentifier() const { return accountTypeIdentifier_; }
    // NO without the system's compose sheets; else whether the service can
    // post (it has an account).
    bool available();
    void createAccountStoreAndType();
    std::vector<services::Account> accounts();
    bool accessGranted();
    // onStart, then one of onFinish (no object), onCancel (code 7), onError
    // (the store's error, or kErrorDomain code 1 without one).
    void requestAccessWithOptions(const nlohmann::json& options, KxTaskFeedbackPtr feedback);
    KxTwitterOAuthData requestTwitterOAuthData();

    // The echo of the first of `accounts` for Twitter's credential check.
    static KxTwitterOAuthData twitterOAuthDataFor(const std::vector<services::Account>& accounts);
    // The service of a type, or the exception.
    static services::AccountService serviceFor(unsigned long accountTypeIdentifier);

private:
    unsigned long accountTypeIdentifier_;
    std::optional<services::AccountService> accountType_;
};
