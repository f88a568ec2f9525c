/*
 * Holds one generic password item as a JSON dictionary in memory and carries changes over to the
 * keychain. The constructor builds genericPasswordQuery_, which says which item is meant, and
 * fills keychainItemData_ from the item found or with an empty one. Reads are answered from that
 * copy; setObject changes it and then calls writeToKeychain, which looks the item up again to
 * choose between update and add. The static helpers do one read or write through a temporary
 * wrapper.
 */
#include "KxMarketing/Utils/KxKeychainItemWrapper.h"

#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/Text.h"
#include "platform/security/Keychain.h"

namespace {

// A missing key and a value that is not text both read as empty text.
std::string text(const nlohmann::json& dict, const char* key) {
    if (!dict.is_object()) return std::string();
    auto it = dict.find(key);
    return it != dict.end() && it->is_string() ? it->get<std::string>() : std::string();
}

security::KeychainQuery queryFrom(const nlohmann::json& dict) {
    security::KeychainQuery q;
    q.accessGroup = text(dict, KxKeychainItemWrapper::kAttrAccessGroup);
    q.service = text(dict, KxKeychainItemWrapper::kAttrService);
    q.account = text(dict, KxKeychainItemWrapper::kAttrAccount);
    // Set only when the dictionary has the key; otherwise the query keeps its own default.
    if (dict.is_object() && dict.contains(KxKeychainItemWrapper::kAttrGeneric))
        q.generic = text(dict, KxKeychainItemWrapper::kAttrGeneric);
    return q;
}

// The item data in the keychain's form (the class implied, the value as bytes).
security::KeychainItem secItemFromDictionary(const nlohmann::json& data) {
    security::KeychainItem item;
    item.accessGroup = text(data, KxKeychainItemWrapper::kAttrAccessGroup);
    item.service = text(data, KxKeychainItemWrapper::kAttrService);
    item.account = text(data, KxKeychainItemWrapper::kAttrAccount);
    item.generic = text(data, KxKeychainItemWrapper::kAttrGeneric);
    item.label = text(data, KxKeychainItemWrapper::kAttrLabel);
    item.description = text(data, KxKeychainItemWrapper::kAttrDescription);
    item.accessible = text(data, KxKeychainItemWrapper::kAttrAccessible);
    item.data = text(data, KxKeychainItemWrapper::kValueData);
    return item;
}

// The attributes with the value as text; none when the value is not text.
std::optional<nlohmann::json> dictionaryFromSecItem(const security::KeychainItem& item) {
    // JSON texts must be UTF-8, and nlohmann::json throws when it serializes anything else. One
    // invalid value makes the whole item none, attributes included.
    if (!foundation::isValidUtf8(item.data)) return std::nullopt;
    return nlohmann::json{{KxKeychainItemWrapper::kAttrAccessGroup, item.accessGroup},
                          {KxKeychainItemWrapper::kAttrService, item.service},
                          {KxKeychainItemWrapper::kAttrAccount, item.account},
                          {KxKeychainItemWrapper::kAttrGeneric, item.generic},
                          {KxKeychainItemWrapper::kAttrLabel, item.label},
                          {KxKeychainItemWrapper::kAttrDescription, item.description},
                          {KxKeychainItemWrapper::kAttrAccessible, item.accessible},
                          {KxKeychainItemWrapper::kValueData, item.data}};
}

}  // namespace

KxKeychainItemWrapper::KxKeychainItemWrapper(const std::string& identifier,
                                             const std::optional<std::string>& accessGroup) {
    std::string group = accessGroup ? *accessGroup : KxUtils::getBundleIDWithPrefix();
    // queryFrom reads only the generic, account, service and access group entries; the class,
    // match limit and return entries do not reach the query.
    genericPasswordQuery_ = {{kClass, kClassGenericPassword}, {kAttrGeneric, identifier}, {kAttrAccount, identifier},
                             {kAttrService, kService},           {kAttrAccessGroup, group},  {kMatchLimit, kMatchLimitOne},
                             {kReturnAttributes, true}};
    // Any lookup error, not just a missing item, leads on to the empty item below.
    if (auto found = security::Keychain::copyMatching(queryFrom(genericPasswordQuery_)); found.hasValue()) {
        if (auto data = dictionaryFromSecItem(*found)) {
            keychainItemData_ = *data;
            return;
        }
        // A value that is not text reads as a new, empty item, so that the
        // next write replaces the whole item rather than only its value.
    }
    // Must come first: it makes sure the data is an object and fills in the account and the empty
    // texts. The three attributes set after it complete the item's identity. Nothing is added to
    // the keychain until a value is set.
    resetKeychainItem();
    keychainItemData_[kAttrGeneric] = identifier;
    keychainItemData_[kAttrService] = kService;
    keychainItemData_[kAttrAccessGroup] = group;
}

bool KxKeychainItemWrapper::setObject(const std::optional<std::string>& value, const std::string& key) {
    // No value is refused and changes nothing; it does not delete the item.
    if (!value) return false;
    if (!keychainItemData_.is_object()) keychainItemData_ = nlohmann::json::object();
    auto it = keychainItemData_.find(key);
    // Compared with the copy in memory, so an unchanged text costs no keychain call.
    if (it != keychainItemData_.end() && it->is_string() && it->get<std::string>() == *value) return true;
    keychainItemData_[key] = *value;
    return writeToKeychain();
}

bool KxKeychainItemWrapper::setStringData(const std::optional<std::string>& value) {
    return setObject(value, kValueData);
}

// An item that was not found reads as empty text rather than none, because the reset stores "" as
// its value.
std::optional<std::string> KxKeychainItemWrapper::getStringData() const {
    if (!keychainItemData_.is_object()) return std::nullopt;
    auto it = keychainItemData_.find(kValueData);
    if (it == keychainItemData_.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// A missing key gives JSON null, not an error.
nlohmann::json KxKeychainItemWrapper::objectForKey(const std::string& key) const {
    if (!keychainItemData_.is_object()) return nullptr;
    auto it = keychainItemData_.find(key);
    return it == keychainItemData_.end() ? nlohmann::json() : *it;
}

// Removes the stored item that matches the data in memory, then empties the texts in memory. The
// removal's result is ignored, so the reset goes on even if there was nothing to remove. Service,
// access group and generic are left as they are; for newly created data the constructor adds them
// afterwards.
void KxKeychainItemWrapper::resetKeychainItem() {
    if (keychainItemData_.is_object()) {
        (void)security::Keychain::remove(queryFrom(keychainItemData_));
    } else {
        keychainItemData_ = nlohmann::json::object();
    }
    // The account stays the identifier: the item is found by it.
    keychainItemData_[kAttrAccount] = text(genericPasswordQuery_, kAttrAccount);
    keychainItemData_[kAttrLabel] = "";
    keychainItemData_[kAttrDescription] = "";
    keychainItemData_[kValueData] = "";
}

bool KxKeychainItemWrapper::writeToKeychain() {
    // Looked up again on each write, since the item may have been added or removed after the
    // constructor ran.
    auto found = security::Keychain::copyMatching(queryFrom(genericPasswordQuery_));
    security::KeychainItem item = secItemFromDictionary(keychainItemData_);
    if (found.hasValue()) {
        // Searches by the attributes of the item just found, not by those in memory, so the update
        // still reaches it when setObject has changed one of them, such as the account.
        security::KeychainQuery search{found->accessGroup, found->service, found->account, found->generic};
        return security::Keychain::update(search, item).hasValue();
    }
    // Only a missing item may lead to an add; after any other error it is unknown whether the item
    // exists, so the write fails.
    if (found.error().code != security::Keychain::kItemNotFound) return false;
    // Replaces whatever accessibility the copy in memory carries, so each item added here is
    // readable only while the device is unlocked and does not move to another device.
    item.accessible = kAccessibleWhenUnlockedThisDeviceOnly;
    if (item.accessGroup.empty()) item.accessGroup = text(genericPasswordQuery_, kAttrAccessGroup);
    return security::Keychain::add(item).hasValue();
}

std::optional<std::string> KxKeychainItemWrapper::getKeychainStringForId(const std::string& identifier,
                                                                         const std::optional<std::string>& group) {
    // Loads the item anew on each call, so it sees writes made through other wrappers; a missing
    // item gives empty text.
    return KxKeychainItemWrapper(identifier, group).getStringData();
}

bool KxKeychainItemWrapper::setKeychainString(const std::optional<std::string>& value, const std::string& identifier,
                                              const std::optional<std::string>& group) {
    // A changed value costs two lookups, one in the constructor and one in writeToKeychain, before
    // the update or add.
    return KxKeychainItemWrapper(identifier, group).setStringData(value);
}
