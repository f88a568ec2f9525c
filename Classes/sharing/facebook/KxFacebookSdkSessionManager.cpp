/*
 * Keeps one social session and the latest permission request, and answers whether the user may
 * publish. The session is built when first asked for and dropped on logout, so whoever asks next
 * gets a new one. The publish check goes from cheap to costly: the local token, the locally known
 * permission, then a request to the server, whose answer decides. A login's return URL goes to the
 * current session, or to one made for it on the spot.
 */
#include "Classes/sharing/facebook/KxFacebookSdkSessionManager.h"

#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/net/InstalledApps.h"

namespace {

// The translated text fills both the first and the last field, so only the code is the same in
// every language. Code -667 covers a missing permission as well as an unreadable permission
// answer.
foundation::Error localizedError(const char* text, long code) {
    const std::string message = foundation::LocalizedStrings::get(text);
    return {message, code, message};
}

}  // namespace

bool KxFacebookSdkSessionManager::isFacebookAppInstalled() { return net::InstalledApps::canOpenURL("fb://"); }

// A configured id wins even when it is malformed: "12a" gives none and the URL schemes are not
// tried. Without a configured id, a scheme "fb1234" gives "1234", while "fb" and "fbabc" are
// passed over.
std::optional<std::string> KxFacebookSdkSessionManager::appId() {
    auto digits = [](const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; };
    auto id = foundation::Config::shared().string(kAppIdPointer);
    if (id) return digits(*id) ? id : std::nullopt;
    // Else the id of the manifest's own "fb<app id>" URL scheme.
    for (const auto& scheme : foundation::Bundle::main().urlSchemes())
        if (scheme.size() > 2 && (scheme[0] == 'f' || scheme[0] == 'F') && (scheme[1] == 'b' || scheme[1] == 'B') &&
            digits(scheme.substr(2)))
            return scheme.substr(2);
    return std::nullopt;
}

foundation::Error KxFacebookSdkSessionManager::loginFailedError() { return localizedError("Login failed.", kLoginFailedCode); }

foundation::Error KxFacebookSdkSessionManager::permissionNotGrantedError() {
    return localizedError("Publish permission not granted.", kPermissionCode);
}

// The request's handler captures `this`, so a running request is cancelled before the object goes.
KxFacebookSdkSessionManager::~KxFacebookSdkSessionManager() { cancelPermissionRequestConnection(); }

void KxFacebookSdkSessionManager::createNewSession() {
    fbSession_ = std::make_unique<services::SocialSession>(appId().value_or(""),
                                                           std::vector<std::string>{kPublishPermission},
                                                           KxUtils::getBundleIDWithPrefix());
}

services::SocialSession& KxFacebookSdkSessionManager::fbSession() {
    if (!fbSession_) {
        createNewSession();
        // A session without a valid cached token is returned unopened; the login is left to
        // authorizeOutside().
        if (fbSession_->state() == services::SocialSession::State::CreatedTokenLoaded && isSessionValid())
            fbSession_->openWithoutUI();
    }
    return *fbSession_;
}

bool KxFacebookSdkSessionManager::hasPublishPermission() { return fbSession().hasGrantedPermission(kPublishPermission); }

bool KxFacebookSdkSessionManager::isSessionValid() {
    // With no session yet, fbSession() makes one and may call this method again. That inner call
    // finds the field already set, so the two methods do not recurse further.
    auto& session = fbSession_ ? *fbSession_ : fbSession();
    const auto& token = session.tokenData();
    return token && !token->accessToken.empty() && token->expirationDate > foundation::Clock::now();
}

bool KxFacebookSdkSessionManager::authorizeOutside() {
    // Clears the cached token and empties the field, so fbSession() below builds a new session for
    // the login.
    logout();
    return fbSession().openOutside();
}

void KxFacebookSdkSessionManager::logout() {
    if (fbSession_) {
        fbSession_->closeAndClearTokenInformation();
    } else {
        // A token cached by an earlier run goes too.
        createNewSession();
        fbSession_->closeAndClearTokenInformation();
    }
    fbSession_.reset();
}

void KxFacebookSdkSessionManager::checkForPublishPermissionOnFBAndPublish(Completion completion) {
    // An empty completion is allowed: the check still runs and can still log out.
    auto finish = [completion](const foundation::OptError& e) {
        if (completion) completion(e);
    };
    // The two local checks report before this method returns; a request is sent only when both
    // pass.
    if (!isSessionValid()) return finish(loginFailedError());
    if (!hasPublishPermission()) return finish(permissionNotGrantedError());
    cancelPermissionRequestConnection();
    fbPermissionRequestConnection_ = services::GraphRequestConnection::start(
        fbSession(), "me/permissions", "GET", {}, {},
        [this, finish](services::GraphRequestConnection& connection, const nlohmann::json& result,
                       const foundation::OptError& error) {
            // A late answer from a replaced request must not drop the newer one, hence the
            // comparison.
            if (fbPermissionRequestConnection_.get() == &connection) fbPermissionRequestConnection_.reset();
            // A failed request says nothing about the permission, so the session is kept.
            if (error) return finish(error);
            auto data = result.is_object() ? result.find("data") : result.end();
            if (!result.is_object() || data == result.end())
                return finish(localizedError("Could not check permissions.", kPermissionCode));
            // A single object under "data" is treated as a list of one.
            const nlohmann::json list = data->is_array() ? *data : nlohmann::json::array({*data});
            for (const auto& entry : list) {
                if (!entry.is_object()) continue;
                auto permission = entry.find("permission");
                // For example, a granted "email" entry is skipped, and a following
                // "publish_actions" entry with status "declined" ends the loop and leads to the
                // logout below.
                if (permission == entry.end() || *permission != kPublishPermission) continue;
                auto status = entry.find("status");
                if (status != entry.end() && *status == "granted") return finish(std::nullopt);
                break;
            }
            logout();
            finish(permissionNotGrantedError());
        });
}

void KxFacebookSdkSessionManager::cancelPermissionRequestConnection() {
    // Emptying the field before cancel() means that code running during the cancel already sees no
    // check in progress.
    auto running = std::move(fbPermissionRequestConnection_);
    if (running) running->cancel();
}

bool KxFacebookSdkSessionManager::handleUrl(const std::string& url, const std::optional<std::string>& sourceApp) {
    // Schemes are case-insensitive.
    if (url.size() < 2 || (url[0] != 'f' && url[0] != 'F') || (url[1] != 'b' && url[1] != 'B')) return false;
    return fbSession().handleOpenURL(url, sourceApp);
}
