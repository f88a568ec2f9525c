#pragma once

// The app's Facebook session over the social client: created on first use
// for the configured app id ("/facebook/appId") with the permission
// "publish_actions", opened silently from a cached token; the login in the
// browser; the publish-permission check ("me/permissions") and the logout.
// One per app, owned by the single-sign-on manager. Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/services/SocialClient.h"

class KxFacebookSdkSessionManager {
public:
    static constexpr const char* kAppIdPointer = "/facebook/appId";
    static constexpr const char* kPublishPermission = "publish_actions";
    static constexpr long kLoginFailedCode = -666;
    static constexpr long kPermissionCode = -667;

    KxFacebookSdkSessionManager() = default;
    ~KxFacebookSdkSessionManager();
    KxFacebookSdkSessionManager(const KxFacebookSdkSessionManager&) = delete;
    KxFacebookSdkSessionManager& operator=(const KxFacebookSdkSessionManager&) = delete;

    // Whether the system can open "fb://".
    static bool isFacebookAppInstalled();
    static std::optional<std::string> appId();

    // The session; made (and opened from a cached valid token) when none.
    services::SocialSession& fbSession();
    bool hasPublishPermission();
    // A token whose expiration lies strictly later than now.
    bool isSessionValid();
    // Logs out, then starts the login in the browser; false when the browser
    // could not be opened.
    bool authorizeOutside();
    void logout();

    using Completion = std::function<void(const foundation::OptError& error)>;
    void checkForPublishPermissionOnFBAndPublish(Completion completion);
    void cancelPermissionRequestConnection();
    bool isCheckingPermission() const { return fbPermissionRequestConnection_ != nullptr; }

    // Whether `url` is the return from the Facebook login (it is taken).
    bool handleUrl(const std::string& url, const std::optional<std::string>& sourceApp);

    static foundation::Error loginFailedError();
    static foundation::Error permissionNotGrantedError();

private:
    void createNewSession();

    std::unique_ptr<services::SocialSession> fbSession_;
    std::shared_ptr<services::GraphRequestConnection> fbPermissionRequestConnection_;
};
