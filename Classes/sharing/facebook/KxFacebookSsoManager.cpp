/*
 * Runs a login that leaves for the browser and comes back as a URL. authorizeOutside() keeps the
 * callback and watches for the app becoming active; then either the return URL ends the wait with
 * true or the grace timer ends it with false. The two flow class names are held in fields and
 * mirrored in the user defaults, so a return that starts the app anew can still tell which flow
 * was under way.
 */
#include "Classes/sharing/facebook/KxFacebookSsoManager.h"

#include "Classes/sharing/facebook/KxFacebookSdkSessionManager.h"
#include "Classes/sharing/flows/KxSharingClasses.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/AppLifecycle.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/SocialClient.h"

namespace {

constexpr const char* kGraceTimer = "facebookReturnGrace";

}  // namespace

KxFacebookSsoManager::KxFacebookSsoManager() : sessionManager_(std::make_shared<KxFacebookSdkSessionManager>()) {}

KxFacebookSsoManager::~KxFacebookSsoManager() = default;

bool KxFacebookSsoManager::authorizeOutside(std::function<void(bool returned)> onReturn) {
    stopWaiting();
    // Observers hear of the restart even when the browser then fails to open.
    foundation::NotificationCenter::defaultCenter().post(kSingleSignOnRestartNotification);
    if (!sessionManager_->authorizeOutside()) return false;
    onReturn_ = std::move(onReturn);
    // Without a callback there is nobody to tell, so neither observer nor timer is set up.
    if (!onReturn_) return true;
    // Coming back to the app without the login's return gives up after a
    // short grace (the return itself may arrive just after the window).
    activeObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
        foundation::AppLifecycle::kDidBecomeActiveNotification, nullptr, [this](const foundation::Notification&) {
            // Each activation starts the grace afresh: active at 0 s and again at 2 s, the wait
            // ends at 5 s, not at 3 s.
            cancelPrevious(kGraceTimer);
            performAfter(kGraceTimer, kReturnGrace, [this] { endWait(false); });
        });
    return true;
}

void KxFacebookSsoManager::stopWaiting() {
    onReturn_ = nullptr;
    activeObserver_.reset();
    cancelPrevious(kGraceTimer);
}

void KxFacebookSsoManager::endWait(bool returned) {
    // The callback is taken out before stopWaiting() clears it and is called last, so a new login
    // started from within it is not wiped out.
    auto report = std::move(onReturn_);
    stopWaiting();
    if (report) report(returned);
}

bool KxFacebookSsoManager::determineIfComingFromFacebookAndLoadSessionData(const std::string& url,
                                                                           const std::optional<std::string>& sourceApp) {
    // Both flags describe the latest URL only; one that is not a login return leaves both false.
    resumedWaitingLogin_ = false;
    singleSignOn_ = sessionManager_->handleUrl(url, sourceApp);
    if (!singleSignOn_) return false;
    lastFlowClass_ = loadLastFlowClass();
    lastLinkFlowClass_ = loadLastLinkFlowClass();
    if (onReturn_) {
        // The login of this running app came back: its flow goes on.
        resumedWaitingLogin_ = true;
        singleSignOn_ = false;
        // Only the flow class is forgotten; the link flow class stays recorded. The flags are
        // settled before endWait() runs the callback.
        clearLastFlowClass();
        endWait(true);
    }
    return true;
}

void KxFacebookSsoManager::clearSessionData() {
    stopWaiting();
    sessionManager_->logout();
    singleSignOn_ = false;
    clearLastFlowClass();
    clearLastLinkFlowClass();
}

void KxFacebookSsoManager::saveLoginState(const std::optional<std::string>& state) {
    // A temporary session with the same app id and bundle prefix as the session manager's own, but
    // with no permissions.
    services::SocialSession session(KxFacebookSdkSessionManager::appId().value_or(""), {},
                                    KxUtils::getBundleIDWithPrefix());
    session.saveCache(state);
}

bool KxFacebookSsoManager::isFacebookSupported() {
    // Compares numbers, not text: "10.3" gives 10 and passes, whereas "10" would sort before "6"
    // as a string.
    return foundation::leadingInteger<std::int32_t>(foundation::DeviceProfile::current().systemVersion) >= 6;
}

namespace {

void storeClassName(const char* key, const std::optional<std::string>& className) {
    auto& defaults = foundation::UserDefaults::standard();
    if (className)
        defaults.setString(*className, key);
    else
        defaults.removeObjectForKey(key);
    // Written out at once because the app may be ended while the browser is in front.
    defaults.synchronize();
}

std::optional<std::string> loadClassName(const char* key) {
    auto name = foundation::UserDefaults::standard().stringForKey(key);
    // A stored name with no flow class behind it reads as none, but stays in the defaults.
    if (!name || !KxSharingClasses::exists(*name)) return std::nullopt;
    return name;
}

}  // namespace

void KxFacebookSsoManager::saveLastFlowClass(const std::optional<std::string>& className) {
    lastFlowClass_ = className;
    storeClassName(kLastFlowClassKey, className);
}

void KxFacebookSsoManager::saveLastLinkFlowClass(const std::optional<std::string>& className) {
    lastLinkFlowClass_ = className;
    storeClassName(kLastLinkFlowClassKey, className);
}

std::optional<std::string> KxFacebookSsoManager::loadLastFlowClass() const { return loadClassName(kLastFlowClassKey); }

std::optional<std::string> KxFacebookSsoManager::loadLastLinkFlowClass() const {
    return loadClassName(kLastLinkFlowClassKey);
}
