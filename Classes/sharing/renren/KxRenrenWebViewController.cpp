/*
 * Runs one login in a web view. startLoginWithDelegate asks the session manager for the login
 * address and loads it, and shouldStartLoad passes the address of each navigation to the same
 * manager, whose verdict decides between loading on and reporting an outcome. Outcomes, the close
 * button included, fetch the delegate through takeDelegate, so the first uses it up and a later
 * one gets null.
 */
#include "Classes/sharing/renren/KxRenrenWebViewController.h"

#include "Classes/sharing/renren/KxRenrenEndpoints.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/TaskRunner.h"
#include "platform/net/URLConnection.h"

KxRenrenWebViewController::KxRenrenWebViewController(std::shared_ptr<KxRenrenSessionManager> sessionManager)
    : sessionManager_(std::move(sessionManager)) {}

// Locks and clears in one step: the caller holds the delegate strongly for its report, and gets
// null when it was taken before or has been destroyed.
std::shared_ptr<KxRenrenLoginDelegate> KxRenrenWebViewController::takeDelegate() {
    auto d = loginDelegate_.lock();
    loginDelegate_.reset();
    return d;
}

std::string KxRenrenWebViewController::errorPage() {
    std::string html = kErrorPageFormat;
    // Each pass replaces the first %@ still left, so "Error" lands in the h2 and the sentence in
    // the p. The format must keep both placeholders, because replace throws when find returns
    // npos.
    for (const char* text : {"Error", "Sorry, the page cannot be loaded."}) {
        auto at = html.find("%@");
        html.replace(at, 2, foundation::LocalizedStrings::get(text));
    }
    return html;
}

void KxRenrenWebViewController::startLoginWithDelegate(std::weak_ptr<KxRenrenLoginDelegate> delegate) {
    loginDelegate_ = std::move(delegate);
    auto url = sessionManager_ ? sessionManager_->createLoginUrl() : std::nullopt;
    if (!url) {
        // Reported on the next turn, as a page's failure would be.
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        foundation::TaskRunner::main().post([weak] {
            auto self = std::dynamic_pointer_cast<KxRenrenWebViewController>(weak.lock());
            if (!self) return;
            if (auto d = self->takeDelegate()) d->renrenLoginError(KxRenrenEndpoints::notConfigured());
        });
        return;
    }
    // The request below needs a web view to load into, so the appearance step is run by hand when
    // there is none yet.
    if (!webView()) viewWillAppear(false);
    net::URLRequest request;
    request.url = *url;
    webView()->loadRequest(request);
}

void KxRenrenWebViewController::viewWillAppear(bool animated) {
    KxSharingWebViewController::viewWillAppear(animated);
    navItem().title = foundation::LocalizedStrings::get("Renren");
    updateBar();
}

void KxRenrenWebViewController::onClosePress() {
    KxSharingWebViewController::onClosePress();
    if (auto d = takeDelegate()) d->renrenLoginCanceled();
}

bool KxRenrenWebViewController::shouldStartLoad(web::WebView&, const net::URLRequest& request, web::NavigationType) {
    if (!sessionManager_) return true;
    switch (sessionManager_->checkUrlAndParseLoginData(request.url)) {
    case KxRenrenSessionManager::kNone:
        return true;
    case KxRenrenSessionManager::kSuccess:
        if (auto d = takeDelegate()) d->renrenLoginSuccess();
        return false;
    case KxRenrenSessionManager::kCancel:
        if (auto d = takeDelegate()) d->renrenLoginCanceled();
        return false;
    // Any other result counts as a failed login; the fallback error with code 0 stands in when the
    // manager kept none.
    default:
        if (auto d = takeDelegate())
            d->renrenLoginError(sessionManager_->lastError().value_or(
                foundation::Error{KxRenrenSessionManager::kLoginErrorDomain, 0, "The login failed."}));
        return false;
    }
}

void KxRenrenWebViewController::didFailLoad(web::WebView& webView, const foundation::Error& error) {
    KxSharingWebViewController::didFailLoad(webView, error);
    // A cancelled load, such as one replaced by a newer load, leaves the page as it is.
    if (error.code == net::kURLErrorCancelled) return;
    webView.loadHTMLString(errorPage(), kErrorPageBase);
}
