#pragma once

// The one OAuth session with the video host: access token, refresh token,
// expiry date (seconds since 1970, the wall clock) and whether the account
// was found to have a channel. It lives in the keychain stand-in as the item
// "KxYouTubeSessionData" of the app's own access group (never in the user
// defaults), as one JSON dictionary whose absent fields are absent keys.
// Setters change the instance only; saveNow stores it. Main thread.

#include "Classes/sharing/flows/KxKeychainSessionData.h"

class KxYouTubeSessionData : public KxKeychainSessionData {
public:
    static constexpr const char* kItemName = "KxYouTubeSessionData";

    KxYouTubeSessionData() : KxKeychainSessionData(kItemName, "YouTube") {}

    // The shared instance of the app context, read from the keychain on first
    // use (an unreadable item counts as no session).
    static KxYouTubeSessionData& instance() { return sharedLoaded<KxYouTubeSessionData>(); }

    const std::optional<std::string>& refreshToken() const { return refreshToken_; }
    void setRefreshToken(const std::optional<std::string>& v) { refreshToken_ = v; }
    bool accountLinked() const { return accountLinked_; }
    void setAccountLinked(bool v) { accountLinked_ = v; }

protected:
    void writeExtraFields(nlohmann::json& d) const override;
    void readExtraFields(const nlohmann::json& d) override;
    void clearExtraFields() override;

private:
    std::optional<std::string> refreshToken_;
    bool accountLinked_ = false;
};
