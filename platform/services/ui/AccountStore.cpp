/*
 * Decides whether the app may use a service's configured accounts, and keeps their credentials. An
 * access request passes three stages: a service without accounts is refused, a remembered answer
 * is replayed, and otherwise an alert goes up whose dismissal records the answer. The answers
 * share one user defaults dictionary, read and written back whole, with keys built by answerKey;
 * the account list is filtered by looking through the same dictionary. Credentials take a separate
 * path, as JSON text in keychain items.
 */
#include "platform/services/ui/AccountStore.h"

#include <algorithm>
#include <memory>

#include "platform/foundation/Config.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/TaskRunner.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/Keychain.h"
#include "platform/ui/AlertView.h"

namespace services {

namespace {

// Posts to the main task runner even when the answer is already known, so a caller can finish its
// own work after the request before the completion runs. An empty completion is accepted and
// dropped.
void answerLater(AccountStore::AccessCompletion completion, bool granted, foundation::OptError error) {
    foundation::TaskRunner::main().post([completion = std::move(completion), granted, error] {
        if (completion) completion(granted, error);
    });
}

// Returns a copy, so changes must be written back as remember does. Missing or malformed storage
// becomes an empty object, which lets callers search and iterate without checking first.
nlohmann::json answers() {
    auto stored = foundation::UserDefaults::standard().dictionaryForKey(AccountStore::kAnswersDefaultsKey);
    return stored && stored->is_object() ? *stored : nlohmann::json::object();
}

void remember(const std::string& key, bool granted) {
    // Starts from the stored dictionary because setObject replaces the whole value; writing only
    // this key would lose the answers for the other services and permission sets.
    auto all = answers();
    all[key] = granted;
    auto& defaults = foundation::UserDefaults::standard();
    defaults.setObject(all, AccountStore::kAnswersDefaultsKey);
    defaults.synchronize();
}

// Gives an empty list for options that are not an object, lack the key or hold something other
// than an array there. Entries that are not strings are skipped.
std::vector<std::string> permissionsOf(const nlohmann::json& options) {
    std::vector<std::string> list;
    if (!options.is_object()) return list;
    auto it = options.find(AccountStore::kFacebookPermissionsKey);
    if (it == options.end() || !it->is_array()) return list;
    for (const auto& p : *it)
        if (p.is_string()) list.push_back(p.get<std::string>());
    // The order must not matter to the answer's key: "publish_actions", "email" and "email",
    // "publish_actions" both end up as "facebook:email,publish_actions".
    std::sort(list.begin(), list.end());
    return list;
}

class AccessPrompt;

// The prompts whose alert is up, kept by the app context (they go with it).
struct OpenPrompts {
    // This reference holds a prompt from requestAccess until its alert is dismissed.
    std::vector<std::shared_ptr<AccessPrompt>> list;
};

// The prompt's answer: remembered, then passed on.
class AccessPrompt : public ui::AlertViewDelegate, public std::enable_shared_from_this<AccessPrompt> {
public:
    AccessPrompt(std::string key, AccountStore::AccessCompletion completion)
        : key_(std::move(key)), completion_(std::move(completion)) {}

    void alertViewDidDismissWithButtonIndex(ui::AlertView&, int index) override {
        // The list may hold the last reference. Without this local one, the erase below could
        // destroy the prompt while key_ and completion_ are still needed.
        auto keep = shared_from_this();
        auto& open = foundation::Context::current().object<OpenPrompts>().list;
        open.erase(std::remove(open.begin(), open.end(), keep), open.end());
        // The alert is built with the deny title first and the allow title after it, so 1 is the
        // allow button. Any other index counts as a refusal and is remembered as one.
        const bool granted = index == 1;
        // Recorded before the completion is posted, so a completion that asks hasAccess already
        // sees the new answer.
        remember(key_, granted);
        if (granted)
            answerLater(std::move(completion_), true, std::nullopt);
        else
            answerLater(std::move(completion_), false,
                        foundation::Error{AccountStore::kErrorDomain, AccountStore::kPermissionDenied,
                                          "The user denied access to the accounts."});
    }

private:
    std::string key_;
    AccountStore::AccessCompletion completion_;
};

}  // namespace

const char* AccountStore::identifierOf(AccountService service) {
    switch (service) {
        case AccountService::Facebook: return "facebook";
        case AccountService::Twitter: return "twitter";
        case AccountService::SinaWeibo: return "sinaweibo";
    }
    // Reached only by a value outside the enumeration, such as one cast from an integer.
    return "unknown";
}

const char* AccountStore::displayNameOf(AccountService service) {
    switch (service) {
        case AccountService::Facebook: return "Facebook";
        case AccountService::Twitter: return "Twitter";
        case AccountService::SinaWeibo: return "Sina Weibo";
    }
    return "";
}

// An absent list and an empty one differ here: no array gives nullopt, while an array whose
// entries are all unusable gives an empty vector.
std::optional<std::vector<Account>> AccountStore::configuredAccounts(AccountService service) {
    const auto list = foundation::Config::shared().value(std::string("/accounts/") + identifierOf(service) + "/accounts");
    if (!list.is_array()) return std::nullopt;
    std::vector<Account> accounts;
    for (const auto& entry : list) {
        if (!entry.is_object()) continue;
        auto id = entry.find("identifier");
        // The identifier names the keychain account, so an entry without a usable one is left out
        // instead of failing the whole list.
        if (id == entry.end() || !id->is_string() || id->get<std::string>().empty()) continue;
        Account a;
        a.service = service;
        a.identifier = id->get<std::string>();
        auto name = entry.find("username");
        // The username is optional; without one it stays an empty string.
        if (name != entry.end() && name->is_string()) a.username = name->get<std::string>();
        accounts.push_back(std::move(a));
    }
    return accounts;
}

std::optional<std::vector<Account>> AccountStore::accountsWithType(AccountService service) {
    auto accounts = configuredAccounts(service);
    // Clears the list instead of returning nullopt, so callers can still tell a service without
    // permission from one that is not configured.
    if (accounts && !hasAccess(service)) accounts->clear();
    return accounts;
}

// Looks the item up under the same group, service and account that storeCredential writes; these
// three must stay in step. A failed lookup, unreadable data or an empty token all give nullopt.
std::optional<AccountCredential> AccountStore::credentialOf(const Account& account) {
    security::KeychainQuery query;
    query.accessGroup = kKeychainGroup;
    query.service = identifierOf(account.service);
    query.account = account.identifier;
    auto item = security::Keychain::copyMatching(query);
    if (item.isError()) return std::nullopt;
    // With exceptions turned off, bad JSON yields a discarded value, which is not an object and so
    // fails the next check.
    auto data = nlohmann::json::parse(item->data, nullptr, false);
    if (!data.is_object()) return std::nullopt;
    auto token = data.find("token");
    if (token == data.end() || !token->is_string() || token->get<std::string>().empty()) return std::nullopt;
    AccountCredential credential;
    credential.oauthToken = token->get<std::string>();
    auto secret = data.find("secret");
    // A token alone is enough; the secret then stays empty.
    if (secret != data.end() && secret->is_string()) credential.oauthTokenSecret = secret->get<std::string>();
    return credential;
}

bool AccountStore::storeCredential(const Account& account, const AccountCredential& credential) {
    security::KeychainItem item;
    item.accessGroup = kKeychainGroup;
    item.service = identifierOf(account.service);
    item.account = account.identifier;
    item.data = nlohmann::json{{"token", credential.oauthToken}, {"secret", credential.oauthTokenSecret}}.dump();
    auto stored = security::Keychain::add(item);
    // An existing item makes the add fail as a duplicate, and only that error leads to an update.
    // Other errors fall through and make the result false.
    if (stored.isError() && stored.error().code == security::Keychain::kDuplicateItem) {
        security::KeychainQuery query{item.accessGroup, item.service, item.account, std::nullopt};
        stored = security::Keychain::update(query, item);
    }
    return stored.hasValue();
}

// For Facebook the colon is always added, so a request without permissions has the key
// "facebook:", separate from "facebook:email". The other services use the bare identifier whatever
// the options say.
std::string AccountStore::answerKey(AccountService service, const nlohmann::json& options) {
    std::string key = identifierOf(service);
    if (service != AccountService::Facebook) return key;
    key += ":";
    bool first = true;
    for (const auto& p : permissionsOf(options)) {
        if (!first) key += ",";
        key += p;
        first = false;
    }
    return key;
}

bool AccountStore::hasAccess(AccountService service) {
    const std::string prefix = identifierOf(service);
    const auto all = answers();
    for (const auto& [key, value] : all.items()) {
        // A key belongs to the service when it equals the identifier or starts with it plus a
        // colon; rfind from position 0 is a starts-with test. With "facebook:email" false and
        // "facebook:publish_actions" true, the answer for Facebook is true.
        const bool ofService = key == prefix || key.rfind(prefix + ":", 0) == 0;
        if (ofService && value.is_boolean() && value.get<bool>()) return true;
    }
    return false;
}

void AccountStore::forgetAccessAnswers() {
    auto& defaults = foundation::UserDefaults::standard();
    // One dictionary holds the answers for all services, so removing it resets them together.
    defaults.removeObjectForKey(kAnswersDefaultsKey);
    defaults.synchronize();
}

std::string AccountStore::promptTitle(AccountService service) {
    return std::string("Allow access to your ") + displayNameOf(service) + " accounts?";
}

std::string AccountStore::promptMessage(AccountService service, const nlohmann::json& options) {
    const auto permissions = permissionsOf(options);
    // Matches the exact permission name; it changes the wording for Facebook only, since other
    // services fall through to the general text.
    const bool publish = std::find(permissions.begin(), permissions.end(), "publish_actions") != permissions.end();
    if (service == AccountService::Facebook && publish)
        return "This app would like to post to Facebook for you. You can change this later in Settings.";
    return std::string("This app would like to use the ") + displayNameOf(service) +
           " accounts on this device. You can change this later in Settings.";
}

void AccountStore::requestAccess(AccountService service, const nlohmann::json& options, AccessCompletion completion) {
    const auto accounts = configuredAccounts(service);
    // Checked before the remembered answers, so a service whose accounts were removed reports
    // kAccountNotFound even if access was once allowed.
    if (!accounts || accounts->empty()) {
        answerLater(std::move(completion), false,
                    foundation::Error{kErrorDomain, kAccountNotFound, "No account of this service is set up."});
        return;
    }
    const std::string key = answerKey(service, options);
    const auto all = answers();
    auto it = all.find(key);
    // Only a boolean counts as an answer; anything else stored under the key leads to a new
    // prompt.
    if (it != all.end() && it->is_boolean()) {
        if (it->get<bool>())
            answerLater(std::move(completion), true, std::nullopt);
        else
            answerLater(std::move(completion), false,
                        foundation::Error{kErrorDomain, kPermissionDenied, "The user denied access to the accounts."});
        return;
    }
    // The prompt takes over the completion and the key, so the answer is stored under the same key
    // that was looked up above.
    auto prompt = std::make_shared<AccessPrompt>(key, std::move(completion));
    foundation::Context::current().object<OpenPrompts>().list.push_back(prompt);
    auto alert = std::make_shared<ui::AlertView>(promptTitle(service), promptMessage(service, options), prompt,
                                                 kDenyTitle, std::vector<std::string>{kAllowTitle});
    alert->show();
}

}  // namespace services
