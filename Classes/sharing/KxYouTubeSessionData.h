#pragma once

// The one OAuth session with the video host: access token, refresh token,
// expiry date (seconds since 1970, the wall clock) and whether the account
// was found to have a channel. It lives in the keychain stand-in as the item
// "KxYouTubeSessionData" of the app's own access group (never in the user
// defaults), as one JSON dictionary whose absent fields are absent keys.
// Setters change the instance only; saveNow stores it. Main thread.

#include <optional>
#include <string>

class KxYouTubeSessionData {
public:
    static constexpr const char* kItemName = "KxYouTubeSessionData";

    // The shared instance of the app context, read from the keychain on first
    // use (an unreadable item counts as no session).
    static KxYouTubeSessionData& instance();

    // An access token and an expiry date exist and the expiry lies strictly
    // later than now plus `seconds`.
    bool isSessionValidForNext(double seconds) const;
    // Writes the four fields into the keychain item.
    void saveNow();
    // Empties the fields and removes the keychain item.
    void clearNow();

    const std::optional<std::string>& accessToken() const { return accessToken_; }
    void setAccessToken(const std::optional<std::string>& v) { accessToken_ = v; }
    const std::optional<std::string>& refreshToken() const { return refreshToken_; }
    void setRefreshToken(const std::optional<std::string>& v) { refreshToken_ = v; }
    const std::optional<double>& expiryDate() const { return expiryDate_; }
    void setExpiryDate(const std::optional<double>& v) { expiryDate_ = v; }
    bool accountLinked() const { return accountLinked_; }
    void setAccountLinked(bool v) { accountLinked_ = v; }

    // Reads the stored item into this instance (what instance() does once).
    void load();

private:
    std::optional<std::string> accessToken_;
    std::optional<std::string> refreshToken_;
    std::optional<double> expiryDate_;
    bool accountLinked_ = false;
};
