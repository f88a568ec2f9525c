#pragma once

// The Facebook single-sign-on manager as the application delegate sees it:
// it decides whether a launch URL is the return from a Facebook login. For
// now in its least form: no login leaves the app yet, so a URL counts as a
// return only when its scheme is one of the app's own "fb..." URL schemes
// and it carries the "state" value saved when a login left the app (one
// use). Main thread.

#include <optional>
#include <string>

class KxFacebookSsoManager {
public:
    static constexpr const char* kLoginStateDefaultsKey = "facebookSsoManager.loginState";

    KxFacebookSsoManager() = default;

    // Whether `url` is the return from the Facebook login; remembered as
    // singleSignOn.
    bool determineIfComingFromFacebookAndLoadSessionData(const std::string& url,
                                                         const std::optional<std::string>& sourceApp);
    // Forgets the sign-on and any saved login state.
    void clearSessionData();
    bool singleSignOn() const { return singleSignOn_; }

    // The value a login's return must carry; stored when the login hands
    // over to the Facebook app.
    static void saveLoginState(const std::string& state);

private:
    bool singleSignOn_ = false;
};
