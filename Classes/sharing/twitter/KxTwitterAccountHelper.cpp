/*
 * Checks for Twitter accounts, lists them, requests access to them and obtains OAuth data, going
 * through the system account store and reporting access results to a feedback object.
 */
#include "Classes/sharing/twitter/KxTwitterAccountHelper.h"

#include "Classes/sharing/device/KxIos6AccountHelper.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Text.h"

int KxTwitterAccountHelper::systemMajorVersion() {
    return foundation::leadingInteger<std::int32_t>(foundation::DeviceProfile::current().systemVersion);
}

bool KxTwitterAccountHelper::available() {
    createAccountStoreAndType();
    const auto list = services::AccountStore::accountsWithType(services::AccountService::Twitter);
    if (!list) return false;
    // An empty list, unlike an absent one, still counts as available before version 7: it gives
    // true on 6 and false on 7.
    return systemMajorVersion() < 7 || !list->empty();
}

std::vector<services::Account> KxTwitterAccountHelper::accounts() {
    createAccountStoreAndType();
    // Absent and empty lists look the same to callers here.
    return services::AccountStore::accountsWithType(services::AccountService::Twitter)
        .value_or(std::vector<services::Account>{});
}

void KxTwitterAccountHelper::requestAccessWithFeedback(KxTaskFeedbackPtr feedback) {
    if (feedback) feedback->onStart();
    createAccountStoreAndType();
    services::AccountStore::requestAccess(
        services::AccountService::Twitter, nullptr, [feedback](bool granted, const foundation::OptError& error) {
            if (!feedback) return;
            // A refusal without an error, or with the user-denied code, ends as a cancel; other
            // errors reach onError.
            if (granted) feedback->onFinish(std::any());
            else if (error && error->code != KxIos6AccountHelper::kUserDeniedCode) feedback->onError(*error);
            else feedback->onCancel();
        });
}

KxTwitterOAuthData KxTwitterAccountHelper::requestTwitterOAuthData() {
    return KxIos6AccountHelper::twitterOAuthDataFor(accounts());
}
