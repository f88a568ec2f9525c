#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// One generic-password item of the keychain, found by its identifier
// (account and generic attribute) under the service "com.vandrel.kc" in an
// access group. The item data is a dictionary of attributes with the value
// as text under kValueData.
class KxKeychainItemWrapper {
public:
    static constexpr const char* kService = "com.vandrel.kc";
    // Attribute keys.
    static constexpr const char* kClass = "class";
    static constexpr const char* kClassGenericPassword = "genp";
    static constexpr const char* kAttrAccount = "acct";
    static constexpr const char* kAttrService = "svce";
    static constexpr const char* kAttrGeneric = "gena";
    static constexpr const char* kAttrAccessGroup = "agrp";
    static constexpr const char* kAttrLabel = "labl";
    static constexpr const char* kAttrDescription = "desc";
    static constexpr const char* kAttrAccessible = "pdmn";
    static constexpr const char* kValueData = "v_Data";
    static constexpr const char* kMatchLimit = "m_Limit";
    static constexpr const char* kMatchLimitOne = "m_LimitOne";
    static constexpr const char* kReturnAttributes = "r_Attributes";
    // Readable only while unlocked, and only on this device.
    static constexpr const char* kAccessibleWhenUnlockedThisDeviceOnly = "aku";

    // Looks the item up; when there is none (or it cannot be read) the item
    // data starts empty with the identifier, service and group. No group:
    // the app's own (KxUtils::getBundleIDWithPrefix).
    KxKeychainItemWrapper(const std::string& identifier, const std::optional<std::string>& accessGroup);

    // False for a missing value; true without writing when it equals the
    // current one; else stores it and answers writeToKeychain().
    bool setObject(const std::optional<std::string>& value, const std::string& key);
    bool setStringData(const std::optional<std::string>& value);
    std::optional<std::string> getStringData() const;
    nlohmann::json objectForKey(const std::string& key) const;
    // Deletes the item when there is item data, else makes empty data; then
    // label, description and value are the empty text and the account is
    // the identifier again.
    void resetKeychainItem();
    bool writeToKeychain();

    static std::optional<std::string> getKeychainStringForId(const std::string& identifier,
                                                             const std::optional<std::string>& accessGroup);
    static bool setKeychainString(const std::optional<std::string>& value, const std::string& identifier,
                                  const std::optional<std::string>& accessGroup);

    const nlohmann::json& keychainItemData() const { return keychainItemData_; }
    const nlohmann::json& genericPasswordQuery() const { return genericPasswordQuery_; }

private:
    nlohmann::json keychainItemData_;       // null until made
    nlohmann::json genericPasswordQuery_;
};
