/*
 * Turns a numeric account type into a system account service and runs account queries, access
 * requests and Twitter signing on it. For queries and requests the service is resolved at first
 * need and kept, so the constructor accepts a number that throws later. Access answers come back
 * through the feedback passed in.
 */
#include "Classes/sharing/device/KxIos6AccountHelper.h"

#include "Classes/sharing/KxSharingExceptions.h"
#include "Classes/sharing/device/KxSocialAccountEndpoints.h"
#include "Classes/sharing/facebook/KxFacebookSsoManager.h"
#include "platform/services/ui/ComposeViewController.h"
#include "platform/services/ui/SignedRequest.h"

KxIos6AccountHelper::KxIos6AccountHelper(unsigned long accountTypeIdentifier)
    : accountTypeIdentifier_(accountTypeIdentifier) {}

services::AccountService KxIos6AccountHelper::serviceFor(unsigned long type) {
    if (type == 1) return services::AccountService::Facebook;
    if (type == 2) return services::AccountService::Twitter;
    throw KxInvalidArgumentException("Unknown account type " + std::to_string(type));
}

bool KxIos6AccountHelper::available() {
    // Resolved before the support check, so an unknown type throws here even where compose sheets
    // are not supported.
    const auto service = serviceFor(accountTypeIdentifier_);
    if (!KxFacebookSsoManager::isFacebookSupported()) return false;
    return services::ComposeViewController::isAvailableForServiceType(service);
}

void KxIos6AccountHelper::createAccountStoreAndType() { accountType_ = serviceFor(accountTypeIdentifier_); }

std::vector<services::Account> KxIos6AccountHelper::accounts() {
    if (!accountType_) createAccountStoreAndType();
    // No answer from the store counts as an empty list, which accessGranted reads as not granted.
    return services::AccountStore::accountsWithType(*accountType_).value_or(std::vector<services::Account>{});
}

bool KxIos6AccountHelper::accessGranted() { return !accounts().empty(); }

void KxIos6AccountHelper::requestAccessWithOptions(const nlohmann::json& options, KxTaskFeedbackPtr feedback) {
    if (feedback) feedback->onStart();
    if (!accountType_) createAccountStoreAndType();
    // The callback holds the feedback but not this helper, which may be gone when the answer
    // arrives.
    services::AccountStore::requestAccess(
        *accountType_, options, [feedback](bool granted, const foundation::OptError& error) {
            if (!feedback) return;
            // Tested first, so an error that comes along with a granted access is ignored.
            if (granted) feedback->onFinish(std::any());
            else if (error && error->code == kUserDeniedCode) feedback->onCancel();
            else if (error) feedback->onError(*error);
            else feedback->onError({kErrorDomain, kNotGrantedCode, "Access to the accounts was not granted."});
        });
}

KxTwitterOAuthData KxIos6AccountHelper::twitterOAuthDataFor(const std::vector<services::Account>& accounts) {
    const auto api = KxSocialAccountEndpoints::twitterApiBaseURL();
    const std::string url = api.value_or("") + KxTwitterOAuthData::kVerifyCredentialsPath;
    // Without a base address or an account nothing is signed: the result has no header, and its
    // URL is just the path when the base is missing.
    if (!api || accounts.empty()) return KxTwitterOAuthData(std::nullopt, url);
    services::SignedRequest request(services::AccountService::Twitter, "GET", url);
    request.setAccount(accounts.front());
    return KxTwitterOAuthData(request.preparedAuthorizationHeader(), url);
}

KxTwitterOAuthData KxIos6AccountHelper::requestTwitterOAuthData() {
    return twitterOAuthDataFor(accounts());
}
