#pragma once

// The sign-in to the video host: OAuth 2 authorization code with PKCE (S256)
// and a random "state", the code-for-token exchange, the refresh of an
// expired access token and the logout. The session itself lives in
// KxYouTubeSessionData. The token calls run asynchronously and report on a
// task feedback: onStart, then onFinish (no object) or onError. Tokens,
// codes and secrets never reach the log. Main thread.

#include <optional>
#include <string>

#include "Classes/sharing/feedback/KxTaskFeedback.h"
#include "Classes/sharing/youtube/KxYouTubeSessionManagerLoginData.h"

class KxYouTubeSessionManager {
public:
    // A session valid for less than this is renewed before use.
    static constexpr double kValidityMargin = 90.0;
    static constexpr const char* kAuthPath = "/o/oauth2/auth";
    static constexpr const char* kTokenPath = "/o/oauth2/token";
    static constexpr const char* kScope =
        "https://www.googleapis.com/auth/youtube https://www.googleapis.com/auth/youtube.upload "
        "https://www.googleapis.com/auth/youtubepartner";
    static constexpr const char* kGetTokenErrorDomain = "could not get access token";
    static constexpr const char* kRefreshErrorDomain = "could not refresh access token";
    static constexpr const char* kUnknownErrorDomain = "UNKNOWN";
    static constexpr const char* kStateErrorDomain = "login state mismatch";

    bool needToLogin() const;
    bool needToRefreshToken() const;
    bool needToLinkAccount() const;
    // Clears the session and deletes the cookies of the account host itself.
    static void logout();

    // The authorization page with a fresh state and PKCE challenge (this
    // manager keeps the state and verifier for the answer); none when the
    // sign-in is not configured.
    std::optional<std::string> createLoginUrl();
    // Only a URL with exactly the redirect address's scheme, host, port and
    // path is the redirect; its "code" counts only with the state sent.
    KxYouTubeSessionManagerLoginData checkUrlAndParseLoginData(const std::string& url) const;

    void requestAccessTokenForAuthorizationCode(const std::string& code, KxTaskFeedbackPtr feedback);
    // A transport error keeps the session; an unreadable answer clears it.
    void refreshAccessTokenWithDelegate(KxTaskFeedbackPtr feedback);
    // Reads a token answer into the session; true when it stored one. A
    // refresh answer (refresh token not expected) never replaces the stored
    // refresh token.
    static bool extractAndSaveAccessToken(const std::string& response, bool expectRefreshToken);
    static void setAccountLinked();

    // The PKCE verifier and state of the last login URL (tests).
    const std::string& codeVerifier() const { return codeVerifier_; }
    const std::string& state() const { return state_; }

private:
    void tokenRequest(const std::string& body, bool refresh, KxTaskFeedbackPtr feedback);

    std::string codeVerifier_;
    std::string state_;
};
