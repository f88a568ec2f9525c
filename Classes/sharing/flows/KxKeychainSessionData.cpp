/*
 * Keeps a service's session as one JSON text in a keychain item, with the token and expiry date
 * handled here and further fields left to the extra-field hooks. load replaces the fields in
 * memory, saveNow writes them out, and clearNow empties both places.
 */
#include "Classes/sharing/flows/KxKeychainSessionData.h"

#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/security/Keychain.h"

namespace {

security::KeychainQuery itemQuery(const char* itemName) {
    security::KeychainQuery q;
    q.accessGroup = KxUtils::getBundleIDWithPrefix();
    // Service and account both carry the item name, and reading, saving and removing share this
    // query, so they address the same item.
    q.service = itemName;
    q.account = itemName;
    return q;
}

}  // namespace

void KxKeychainSessionData::clearFields() {
    accessToken_.reset();
    expiryDate_.reset();
    clearExtraFields();
}

void KxKeychainSessionData::load() {
    // Clearing first means that a missing or unreadable item leaves no session, not the previous
    // one.
    clearFields();
    auto item = security::Keychain::copyMatching(itemQuery(itemName_));
    if (item.isError()) return;
    // With exceptions off, bad JSON yields a discarded value, which is not an object and so takes
    // the branch below.
    auto d = nlohmann::json::parse(item->data, nullptr, false);
    if (!d.is_object()) {
        foundation::Log::write(std::string(serviceName_) + " session: the stored session is unreadable; none is used");
        return;
    }
    if (auto it = d.find("accessToken"); it != d.end() && it->is_string()) accessToken_ = it->get<std::string>();
    if (auto it = d.find("expiryDate"); it != d.end() && it->is_number()) expiryDate_ = it->get<double>();
    readExtraFields(d);
}

bool KxKeychainSessionData::isSessionValidForNext(double seconds) const {
    // With an expiry of 1000 and the clock at 900, 60 seconds ahead is valid (1000 > 960) but 100
    // is not, as the comparison is strict.
    return accessToken_ && expiryDate_ && *expiryDate_ > foundation::Clock::now() + seconds;
}

void KxKeychainSessionData::saveNow() {
    nlohmann::json d = nlohmann::json::object();
    // Unset fields are left out, so the next load finds them unset as well.
    if (accessToken_) d["accessToken"] = *accessToken_;
    if (expiryDate_) d["expiryDate"] = *expiryDate_;
    writeExtraFields(d);
    security::KeychainItem item;
    const auto q = itemQuery(itemName_);
    item.accessGroup = q.accessGroup;
    item.service = *q.service;
    item.account = *q.account;
    item.label = itemName_;
    item.accessible = "afterFirstUnlockThisDeviceOnly";
    item.data = d.dump();
    auto stored = security::Keychain::update(q, item);
    // The first save has no item to update, so it is added; another error is not retried, just
    // logged.
    if (stored.isError() && stored.error().code == security::Keychain::kItemNotFound)
        stored = security::Keychain::add(item);
    if (stored.isError())
        foundation::Log::write(std::string(serviceName_) + " session: the session could not be stored (status " +
                               std::to_string(stored.error().code) + ")");
}

void KxKeychainSessionData::clearNow() {
    clearFields();
    (void)security::Keychain::remove(itemQuery(itemName_));
}
