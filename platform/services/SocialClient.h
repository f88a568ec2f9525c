#pragma once

// Our stand-in for the social network's client library: a session for one
// app id and a permission list whose token lives in the keychain stand-in,
// the login in the browser, and graph requests over the uploaders' HTTP
// client. Addresses come from the configuration ("/facebook/dialogBaseURL",
// "/facebook/graphBaseURL"); the token is sent only over https or to the
// loopback.
//
// The login: openOutside() opens "<dialog>/dialog/oauth" in the browser
// with client_id, redirect_uri "fb<app id>://authorize", scope,
// response_type "token" and a fresh state (kept with the token cache, so
// that a restarted app still knows it). The return is a launch URL
// "fb<app id>://authorize#access_token=..&expires_in=..&state=.." (or
// "?error=..&state=.."); handleOpenURL accepts only that scheme with the
// pending state, once. Main thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/foundation/Error.h"
#include "platform/net/UploadRequest.h"

namespace services {

inline constexpr const char* kSocialErrorDomain = "SocialClientErrorDomain";
enum SocialErrorCode : long {
    kSocialLoginFailed = 1,
    kSocialNotConfigured = 2,
    kSocialInsecureAddress = 3,
    kSocialRequestFailed = 4,  // the server answered with an error object
    kSocialOperationCancelled = 5,
};

struct SocialTokenData {
    std::string accessToken;
    double expirationDate = 0;  // seconds since 1970, the wall clock
    std::vector<std::string> permissions;
};

class SocialSession {
public:
    static constexpr const char* kDialogBaseURL = "/facebook/dialogBaseURL";
    static constexpr const char* kGraphBaseURL = "/facebook/graphBaseURL";
    static constexpr const char* kDialogPath = "/dialog/oauth";

    enum class State { Created, CreatedTokenLoaded, CreatedOpening, Open, Closed };

    // Reads the cached token of `appId` from the keychain group
    // `tokenCacheGroup` (the app's own).
    SocialSession(std::string appId, std::vector<std::string> permissions, std::string tokenCacheGroup);

    const std::string& appId() const { return appId_; }
    State state() const { return state_; }
    const std::optional<SocialTokenData>& tokenData() const { return token_; }
    bool hasGrantedPermission(const std::string& permission) const;
    // "fb<app id>".
    std::string urlScheme() const { return "fb" + appId_; }

    // Opens a session whose token came from the cache, without any user
    // interface; false unless the state was CreatedTokenLoaded.
    bool openWithoutUI();
    // Starts the login in the browser; false when it cannot be opened (not
    // configured, or nothing took the URL).
    bool openOutside();
    // Into the opening state with no token, to take a login's answer; false
    // when the session is open already or closed.
    bool prepareForReturn();
    // Takes the login's return: true when `url` is one (our scheme, host
    // "authorize", the pending state). A granted login opens the session and
    // caches the token; a refused one closes it.
    bool handleOpenURL(const std::string& url, const std::optional<std::string>& sourceApp);
    // Closes the session and forgets the cached token and any pending login.
    void closeAndClearTokenInformation();

    // The login page's address for `state` (for tests and openOutside).
    std::optional<std::string> loginURL(const std::string& state) const;
    // The pending login's state kept with the cache, if any.
    std::optional<std::string> pendingState() const;
    // Stores the token (if any) with `pendingState` as the pending login.
    void saveCache(const std::optional<std::string>& pendingState);

private:
    nlohmann::json readCache() const;

    std::string appId_;
    std::vector<std::string> permissions_;
    std::string cacheGroup_;
    State state_ = State::Created;
    std::optional<SocialTokenData> token_;
};

// One graph request: GET or POST on "<graph>/<path>" with text parameters
// and data parts (a multipart body), the token as "access_token". The
// completion gets the parsed answer or an error (the transport's, a
// server's error object as kSocialRequestFailed, a cancel as
// kSocialOperationCancelled), once, on the main thread.
class GraphRequestConnection : public net::UploadRequestDelegate,
                               public std::enable_shared_from_this<GraphRequestConnection> {
public:
    struct DataPart {
        std::string data;
        std::string fileName;
        std::string contentType;
    };
    using Completion =
        std::function<void(GraphRequestConnection&, const nlohmann::json& result, const foundation::OptError& error)>;
    // Bytes just sent, total written, total expected.
    using Progress = std::function<void(std::int64_t, std::int64_t, std::int64_t)>;

    static std::shared_ptr<GraphRequestConnection> start(const SocialSession& session, const std::string& path,
                                                         const std::string& method,
                                                         const std::map<std::string, std::string>& params,
                                                         std::map<std::string, DataPart> data, Completion completion,
                                                         Progress progress = {});
    void cancel();
    bool isFinished() const { return finished_; }

    void requestFinished(net::UploadRequest& request) override;
    void requestFailed(net::UploadRequest& request) override;
    void setProgress(net::UploadRequest& request, float progress) override;

private:
    void complete(const nlohmann::json& result, const foundation::OptError& error);

    std::shared_ptr<net::UploadRequest> request_;
    Completion completion_;
    Progress progress_;
    std::int64_t total_ = 0, written_ = 0;
    bool finished_ = false;
    std::shared_ptr<GraphRequestConnection> keepAlive_;
};

}  // namespace services
