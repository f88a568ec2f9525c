#pragma once

// The one Renren session: access token and expiry date (seconds since 1970,
// the wall clock). It lives in the keychain stand-in as the item
// "KxRenrenSessionData" of the app's own access group, one JSON dictionary
// {"accessToken", "expiryDate"}. Setters change the instance only; saveNow
// stores it. Main thread.

#include <optional>
#include <string>

class KxRenrenSessionData {
public:
    static constexpr const char* kItemName = "KxRenrenSessionData";

    // The app context's instance, read from the keychain on first use.
    static KxRenrenSessionData& instance();

    // A token and an expiry date exist and the expiry lies later than now
    // plus `seconds`.
    bool isSessionValidForNext(double seconds) const;
    void saveNow();
    // Empties both fields and removes the item.
    void clearNow();
    void load();

    const std::optional<std::string>& accessToken() const { return accessToken_; }
    void setAccessToken(const std::optional<std::string>& v) { accessToken_ = v; }
    const std::optional<double>& expiryDate() const { return expiryDate_; }
    void setExpiryDate(const std::optional<double>& v) { expiryDate_ = v; }

private:
    std::optional<std::string> accessToken_;
    std::optional<double> expiryDate_;
};
