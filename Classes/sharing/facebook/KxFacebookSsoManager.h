#pragma once

// The Facebook single-sign-on manager: owns the app's Facebook session
// manager, remembers across a restart which flow was logging in when the
// login left for the browser (and whose link-sharing screen was open), and
// decides whether a launch URL is the return from that login: only the
// scheme "fb<app id>" with the login's own state, once.
//
// A login started in this running app waits for its return here: the return
// ends the wait with `true`; when the app becomes active again without one,
// the wait ends with `false` after kReturnGrace seconds (else it would wait
// forever). Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

class KxFacebookSdkSessionManager;

class KxFacebookSsoManager : public foundation::RunLoopTarget {
public:
    static constexpr const char* kLastFlowClassKey = "facebookSsoManager.lastFlowClassString";
    static constexpr const char* kLastLinkFlowClassKey = "facebookSsoManager.lastLinkFlowClassString";
    static constexpr const char* kSingleSignOnRestartNotification = "facebookSsoManager.singleSignOnRestart";
    // Seconds a login waits for its return after the app became active again.
    static constexpr double kReturnGrace = 3.0;

    // Whether the system has the social compose sheets (system version 6 and
    // later); without them no Facebook flow is offered.
    static bool isFacebookSupported();

    KxFacebookSsoManager();
    ~KxFacebookSsoManager() override;

    const std::shared_ptr<KxFacebookSdkSessionManager>& sessionManager() const { return sessionManager_; }

    // Posts "facebookSsoManager.singleSignOnRestart" and starts the login in
    // the browser. `onReturn` hears how the wait in this running app ends;
    // false (and no wait) when the browser could not be opened.
    bool authorizeOutside(std::function<void(bool returned)> onReturn = {});
    bool isWaitingForReturn() const { return static_cast<bool>(onReturn_); }
    // Ends a wait without a report (the flow gave up).
    void stopWaiting();

    // Whether `url` is the return from the Facebook login; remembered as
    // singleSignOn. On a return both recorded classes are reloaded; a login
    // waiting in this running app is resumed (the return is then not a
    // single-sign-on start: resumedWaitingLogin() tells).
    bool determineIfComingFromFacebookAndLoadSessionData(const std::string& url,
                                                         const std::optional<std::string>& sourceApp);
    bool resumedWaitingLogin() const { return resumedWaitingLogin_; }
    // Logs the session out and forgets the sign-on and both recorded classes.
    void clearSessionData();
    bool singleSignOn() const { return singleSignOn_; }

    // Stores `state` as the pending login's state (none: no login pending),
    // as a login leaving the app does. For tests and tools.
    static void saveLoginState(const std::optional<std::string>& state);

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
    void endWait(bool returned);

    bool singleSignOn_ = false;
    bool resumedWaitingLogin_ = false;
    std::shared_ptr<KxFacebookSdkSessionManager> sessionManager_;
    std::optional<std::string> lastFlowClass_;
    std::optional<std::string> lastLinkFlowClass_;
    std::function<void(bool)> onReturn_;
    foundation::ObserverToken activeObserver_;
};
