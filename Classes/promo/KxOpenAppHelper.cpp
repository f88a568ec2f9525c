/*
 * Tries the app itself first and the download URL second, and reports whether either led anywhere.
 * A redirect URL sets redirecting_ before the base class takes over; openUrlAndCloseView ends that
 * state, stores the outcome in lastOpenResult_ and tells the delegate. openAppWithId reads both
 * flags straight after the call, so its result covers a link opened at once as well as a chain
 * still running.
 */
#include "Classes/promo/KxOpenAppHelper.h"

#include "KxMarketing/Grid/KxAppsGridItem.h"
#include "KxMarketing/Net/KxHttpProxyHelper.h"
#include "platform/foundation/TaskRunner.h"
#include "platform/net/ExternalURL.h"

std::shared_ptr<KxOpenAppHelper> KxOpenAppHelper::create(std::weak_ptr<KxOpenAppHelperDelegate> delegate) {
    return std::shared_ptr<KxOpenAppHelper>(new KxOpenAppHelper(std::move(delegate)));
}

KxOpenAppHelper::KxOpenAppHelper(std::weak_ptr<KxOpenAppHelperDelegate> delegate)
    : KxHTMLNewsViewController(nullptr), delegate_(std::move(delegate)) {}

bool KxOpenAppHelper::openAppWithId(const std::string& appId, const std::optional<std::string>& downloadUrl) {
    auto self = std::static_pointer_cast<KxOpenAppHelper>(shared_from_this());
    // The empty task owns a reference until the main runner reaches it, so a caller may drop its
    // pointer right after the call.
    foundation::TaskRunner::main().post([self] {});
    auto item = KxAppsGridItem::initWithAppId(appId);
    if (item->isAppInstalled())
        return KxHttpProxyHelper::openUrl(appId + "://kxsrcapp/" + KxAppsGridItem::getAppURLScheme());
    if (downloadUrl && downloadUrl->find("://") != std::string::npos) {
        // Cleared so that an earlier open cannot colour this call's result.
        lastOpenResult_ = false;
        openUrlWithKxInAppRedirect(*downloadUrl);
        return redirecting_ || lastOpenResult_;
    }
    return false;
}

void KxOpenAppHelper::openUrlWithKxInAppRedirect(const std::string& url) {
    if (isRedirectUrl(url)) {
        // Both are set before the base call, so an openUrlAndCloseView arriving during it finds
        // them and clears them.
        redirecting_ = true;
        keepWhileRedirecting_ = std::static_pointer_cast<KxOpenAppHelper>(shared_from_this());
    }
    KxHTMLNewsViewController::openUrlWithKxInAppRedirect(url);
}

void KxOpenAppHelper::addActivityView() {
    if (auto d = delegate_.lock()) d->addActivityView();
}

void KxOpenAppHelper::removeActivityView() {
    if (auto d = delegate_.lock()) d->removeActivityView();
}

void KxOpenAppHelper::openUrlAndCloseView(const std::string& url) {
    lastOpenResult_ = net::ExternalURL::open(url);
    redirecting_ = false;
    if (auto d = delegate_.lock()) d->openAppHelperRedirectingDone();
    // Released on the next turn: this may run inside the redirect's callback.
    if (auto keep = std::move(keepWhileRedirecting_)) foundation::TaskRunner::main().post([keep] {});
}
