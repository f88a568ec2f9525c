#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/foundation/ErrorOr.h"

namespace security {

// The keychain stand-in: generic-password items kept per access group in a
// file of their own (mode 0600, folder mode 0700), in a folder outside every
// app home so that the maker's apps share the items of a shared group.
//
// The folder is $ZIBBO_KEYCHAIN_DIR, else $XDG_DATA_HOME/vandrel-keychain,
// else ~/.local/share/vandrel-keychain; setFolder() overrides it for the
// current app context (tests give each test its own). Items are keyed by (service, account). Changes are
// written through a temporary file and a rename under an exclusive lock, so
// two processes never lose each other's items.

struct KeychainItem {
    std::string accessGroup;
    std::string service;
    std::string account;
    std::string generic;
    std::string label;
    std::string description;
    std::string accessible;  // when the item may be read; kept as given
    std::string data;        // the secret's bytes
};

// What to match; an unset field matches anything. The access group is
// required.
struct KeychainQuery {
    std::string accessGroup;
    std::optional<std::string> service;
    std::optional<std::string> account;
    std::optional<std::string> generic;
};

class Keychain {
public:
    static constexpr const char* kFolderVariable = "ZIBBO_KEYCHAIN_DIR";

    static std::filesystem::path folder();
    static void setFolder(const std::filesystem::path& folder);

    static constexpr const char* kErrorDomain = "Keychain";
    // The error codes: the status codes of the phone's keychain.
    enum ErrorCode : long {
        kParam = -50,              // no access group
        kIOError = -36,            // the group's file cannot be locked, read or written
        kDuplicateItem = -25299,
        kItemNotFound = -25300,
    };

    // The first matching item; kItemNotFound when none matches.
    static foundation::ErrorOr<KeychainItem> copyMatching(const KeychainQuery& query);
    // Adds an item; kDuplicateItem when one with its service and account exists.
    static foundation::ErrorOr<void> add(const KeychainItem& item);
    // Replaces the attributes and data of every matching item (its group,
    // service and account stay as found when `attributes` leaves them empty);
    // kItemNotFound when none matches.
    static foundation::ErrorOr<void> update(const KeychainQuery& query, const KeychainItem& attributes);
    // Removes every matching item; kItemNotFound when none matches.
    static foundation::ErrorOr<void> remove(const KeychainQuery& query);

    // The file holding a group's items.
    static std::filesystem::path fileForGroup(const std::string& accessGroup);
};

}  // namespace security
