#pragma once

// The base of a service's login session kept in the keychain stand-in: an
// access token and an expiry date (seconds since 1970, the wall clock), plus
// the fields a service adds. The session is one JSON dictionary, absent
// fields being absent keys, in the item of the app's own access group whose
// service and account are both the item name. Setters change the instance
// only; saveNow stores it. Main thread.

#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/foundation/Context.h"

class KxKeychainSessionData {
public:
    virtual ~KxKeychainSessionData() = default;

    // An access token and an expiry date exist and the expiry lies strictly
    // later than now plus `seconds`.
    bool isSessionValidForNext(double seconds) const;
    // Writes the fields into the keychain item.
    void saveNow();
    // Empties the fields and removes the keychain item.
    void clearNow();
    // Reads the stored item into this instance; an unreadable item counts as
    // no session.
    void load();

    const std::optional<std::string>& accessToken() const { return accessToken_; }
    void setAccessToken(const std::optional<std::string>& v) { accessToken_ = v; }
    const std::optional<double>& expiryDate() const { return expiryDate_; }
    void setExpiryDate(const std::optional<double>& v) { expiryDate_ = v; }

protected:
    // `itemName` names the keychain item; `serviceName` starts the log lines.
    KxKeychainSessionData(const char* itemName, const char* serviceName)
        : itemName_(itemName), serviceName_(serviceName) {}
    KxKeychainSessionData(const KxKeychainSessionData&) = default;
    KxKeychainSessionData& operator=(const KxKeychainSessionData&) = default;

    // The fields a service adds: written into, read from (the dictionary is
    // an object) and emptied with the common ones.
    virtual void writeExtraFields(nlohmann::json&) const {}
    virtual void readExtraFields(const nlohmann::json&) {}
    virtual void clearExtraFields() {}

    // The app context's session of type `Session`, loaded on first use.
    template <class Session>
    static Session& sharedLoaded() {
        struct Shared {
            std::once_flag loaded;
            Session data;
        };
        auto& shared = foundation::Context::current().object<Shared>();
        std::call_once(shared.loaded, [&] { shared.data.load(); });
        return shared.data;
    }

private:
    void clearFields();

    const char* itemName_;
    const char* serviceName_;
    std::optional<std::string> accessToken_;
    std::optional<double> expiryDate_;
};
