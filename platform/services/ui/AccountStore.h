#pragma once

// The device's social accounts, as the system settings would hold them:
// the accounts of each service come from the configuration
// ("/accounts/<service>/accounts", each {"identifier", "username"}), their
// OAuth credentials from the keychain (group kKeychainGroup, service = the
// service's identifier, account = the account's identifier; the data a JSON
// object {"token", "secret"}). An app sees a service's accounts only after
// the user allowed it in the access prompt, an alert of ours ("Don't Allow"
// answers kPermissionDenied, 7); the answer is remembered per service and
// permission set in the user defaults until forgetAccessAnswers. Main
// thread; answers come later on the main run loop, never inside the call.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/foundation/Error.h"

namespace services {

enum class AccountService { Facebook = 1, Twitter = 2, SinaWeibo = 3 };

struct Account {
    AccountService service = AccountService::Twitter;
    std::string identifier;
    std::string username;
};

struct AccountCredential {
    std::string oauthToken;
    std::string oauthTokenSecret;
};

class AccountStore {
public:
    static constexpr const char* kErrorDomain = "AccountStoreErrorDomain";
    static constexpr long kAccountNotFound = 6;
    static constexpr long kPermissionDenied = 7;
    static constexpr const char* kKeychainGroup = "system.accounts";
    static constexpr const char* kAnswersDefaultsKey = "services.AccountStore.accessAnswers";
    static constexpr const char* kAllowTitle = "OK";
    static constexpr const char* kDenyTitle = "Don't Allow";
    // Options of an access request (the Facebook ones; others ignore them).
    static constexpr const char* kFacebookAppIdKey = "ACFacebookAppIdKey";
    static constexpr const char* kFacebookPermissionsKey = "ACFacebookPermissionsKey";
    static constexpr const char* kFacebookAudienceKey = "ACFacebookAudienceKey";
    static constexpr const char* kFacebookAudienceFriends = "friends";

    // "facebook", "twitter", "sinaweibo".
    static const char* identifierOf(AccountService service);
    // "Facebook", "Twitter", "Sina Weibo".
    static const char* displayNameOf(AccountService service);

    // The configured accounts of the service, whatever the app may see; none
    // when the service has no list in the configuration.
    static std::optional<std::vector<Account>> configuredAccounts(AccountService service);
    // The accounts this app may use: the configured ones once the user
    // allowed any access to the service, else an empty list; none when the
    // service is not configured.
    static std::optional<std::vector<Account>> accountsWithType(AccountService service);
    static std::optional<AccountCredential> credentialOf(const Account& account);
    static bool storeCredential(const Account& account, const AccountCredential& credential);

    using AccessCompletion = std::function<void(bool granted, const foundation::OptError& error)>;
    // Asks for access to the service's accounts with the options (for
    // Facebook its permission list makes the answer's key). Remembered
    // answers come without a prompt; no configured account is
    // kAccountNotFound; otherwise the prompt asks.
    static void requestAccess(AccountService service, const nlohmann::json& options, AccessCompletion completion);
    // Whether the user allowed this service (any permission set).
    static bool hasAccess(AccountService service);
    // Forgets every remembered answer (the next request prompts again).
    static void forgetAccessAnswers();

    // The prompt's texts for a request.
    static std::string promptTitle(AccountService service);
    static std::string promptMessage(AccountService service, const nlohmann::json& options);
    // The remembered-answer key of a request ("twitter", "facebook:email").
    static std::string answerKey(AccountService service, const nlohmann::json& options);
};

}  // namespace services
