#pragma once

// The one Renren session: access token and expiry date (seconds since 1970,
// the wall clock). It lives in the keychain stand-in as the item
// "KxRenrenSessionData" of the app's own access group, one JSON dictionary
// {"accessToken", "expiryDate"}. Setters change the instance only; saveNow
// stores it. Main thread.

#include "Classes/sharing/flows/KxKeychainSessionData.h"

class KxRenrenSessionData : public KxKeychainSessionData {
public:
    static constexpr const char* kItemName = "KxRenrenSessionData";

    KxRenrenSessionData() : KxKeychainSessionData(kItemName, "Renren") {}

    // The app context's instance, read from the keychain on first use.
    static KxRenrenSessionData& instance() { return sharedLoaded<KxRenrenSessionData>(); }
};
