#pragma once

// The Facebook single-sign-on manager as the application delegate sees it:
// it decides whether a launch URL is the return from a Facebook login. For
// now in its least form: no login leaves the app yet, so a URL counts as a
// return only when its scheme is one of the app's own "fb..." URL schemes
// and it carries the "state" value saved when a login left the app (one
// use). It also remembers, across a restart, the class of the flow that was
// logging in and of the flow whose link-sharing screen was open
// (KxSharingClasses names), reloaded on such a return. Main thread.

#include <optional>
#include <string>

class KxFacebookSsoManager {
public:
    static constexpr const char* kLoginStateDefaultsKey = "facebookSsoManager.loginState";
    static constexpr const char* kLastFlowClassKey = "facebookSsoManager.lastFlowClassString";
    static constexpr const char* kLastLinkFlowClassKey = "facebookSsoManager.lastLinkFlowClassString";
    static constexpr const char* kSingleSignOnRestartNotification = "facebookSsoManager.singleSignOnRestart";

    // Whether the system has the social compose sheets (system version 6 and
    // later); without them no Facebook flow is offered.
    static bool isFacebookSupported();

    KxFacebookSsoManager() = default;

    // Whether `url` is the return from the Facebook login; remembered as
    // singleSignOn. On a return both recorded classes are reloaded.
    bool determineIfComingFromFacebookAndLoadSessionData(const std::string& url,
                                                         const std::optional<std::string>& sourceApp);
    // Forgets the sign-on, any saved login state and both recorded classes.
    void clearSessionData();
    bool singleSignOn() const { return singleSignOn_; }

    // The value a login's return must carry; stored when the login hands
    // over to the Facebook app.
    static void saveLoginState(const std::string& state);

    // The recorded flow classes. Saving sets the field and stores the name
    // (none removes it) and writes the user defaults through at once.
    const std::optional<std::string>& lastFlowClass() const { return lastFlowClass_; }
    const std::optional<std::string>& lastLinkFlowClass() const { return lastLinkFlowClass_; }
    void saveLastFlowClass(const std::optional<std::string>& className);
    void saveLastLinkFlowClass(const std::optional<std::string>& className);
    void clearLastFlowClass() { saveLastFlowClass(std::nullopt); }
    void clearLastLinkFlowClass() { saveLastLinkFlowClass(std::nullopt); }
    // The class named in the user defaults; none for a name with no flow
    // class behind it.
    std::optional<std::string> loadLastFlowClass() const;
    std::optional<std::string> loadLastLinkFlowClass() const;

private:
    bool singleSignOn_ = false;
    std::optional<std::string> lastFlowClass_;
    std::optional<std::string> lastLinkFlowClass_;
};
