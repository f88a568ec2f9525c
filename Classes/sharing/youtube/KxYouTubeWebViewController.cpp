/*
 * Shows the login page in a web view and turns its navigations into login results. Each requested
 * address goes through the session manager, which tells whether it is an ordinary page or the end
 * of the login. The delegate is used up by the first result, whether that is a success, an error
 * or the user closing the page, so later events report nothing.
 */
#include "Classes/sharing/youtube/KxYouTubeWebViewController.h"

#include "Classes/sharing/youtube/KxYouTubeEndpoints.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/TaskRunner.h"
#include "platform/net/URLConnection.h"

KxYouTubeWebViewController::KxYouTubeWebViewController(std::shared_ptr<KxYouTubeSessionManager> sessionManager)
    : sessionManager_(std::move(sessionManager)) {}

// Clears the stored delegate before it is called, which is what limits a login to one answer.
// Gives null if the delegate has gone or was already taken.
std::shared_ptr<KxYouTubeLoginDelegate> KxYouTubeWebViewController::takeDelegate() {
    auto d = loginDelegate_.lock();
    loginDelegate_.reset();
    return d;
}

void KxYouTubeWebViewController::load(const std::string& url) {
    // The web view may not exist yet when a load is requested, so the appearance step is run by
    // hand to have it set up first.
    if (!webView()) viewWillAppear(false);
    net::URLRequest request;
    request.url = url;
    webView()->loadRequest(request);
}

void KxYouTubeWebViewController::startLoginWithDelegate(std::weak_ptr<KxYouTubeLoginDelegate> delegate) {
    loginDelegate_ = std::move(delegate);
    auto url = sessionManager_ ? sessionManager_->createLoginUrl() : std::nullopt;
    if (!url) {
        // Reported on the next turn, as a page's failure would be.
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        // If the user closes the page before this task runs, the delegate has already been taken
        // and the error is dropped.
        foundation::TaskRunner::main().post([weak] {
            auto self = std::dynamic_pointer_cast<KxYouTubeWebViewController>(weak.lock());
            if (!self) return;
            if (auto d = self->takeDelegate()) d->youTubeLoginError(KxYouTubeEndpoints::notConfigured());
        });
        return;
    }
    load(*url);
}

void KxYouTubeWebViewController::loadCreateChannelPage(std::weak_ptr<KxYouTubeLoginDelegate> delegate) {
    loginDelegate_ = std::move(delegate);
    auto base = KxYouTubeEndpoints::mobileBaseURL();
    if (!base) return;
    load(*base + kCreateChannelPath + "?" + kCreateChannelQuery);
}

void KxYouTubeWebViewController::viewWillAppear(bool animated) {
    KxSharingWebViewController::viewWillAppear(animated);
    navItem().title = foundation::LocalizedStrings::get("YouTube");
    updateBar();
}

void KxYouTubeWebViewController::onClosePress() {
    KxSharingWebViewController::onClosePress();
    if (auto d = takeDelegate()) d->youTubeLoginCanceled();
}

// Returning false stops the navigation, so an address that ends the login is never loaded as a
// page.
bool KxYouTubeWebViewController::shouldStartLoad(web::WebView&, const net::URLRequest& request,
                                                 web::NavigationType) {
    if (!sessionManager_) return true;
    auto data = sessionManager_->checkUrlAndParseLoginData(request.url);
    switch (data.loginType()) {
    case KxYouTubeSessionManagerLoginData::kNone:
        // Finishing the channel creation page isn't a login result, so it is recognised by its
        // marker anywhere in the address.
        if (request.url.find(kChannelCreationDone) != std::string::npos) {
            if (auto d = takeDelegate()) d->linkingSuccesfull();
            return false;
        }
        return true;
    case KxYouTubeSessionManagerLoginData::kSuccess:
        if (auto d = takeDelegate()) d->youTubeLoginSuccess(*data.authorizationCode());
        return false;
    case KxYouTubeSessionManagerLoginData::kCancel:
        if (auto d = takeDelegate()) d->youTubeLoginCanceled();
        return false;
    // Every remaining type is treated as a failure and must carry an error, since it is
    // dereferenced unchecked, as the code is for kSuccess.
    default:
        if (auto d = takeDelegate()) d->youTubeLoginError(*data.error());
        return false;
    }
}

void KxYouTubeWebViewController::didFailLoad(web::WebView& webView, const foundation::Error& error) {
    KxSharingWebViewController::didFailLoad(webView, error);
    // A cancelled load isn't a failed login, for instance when another navigation replaces it.
    // Reporting it would use up the delegate and lose the real result.
    if (error.code == net::kURLErrorCancelled) return;
    if (auto d = takeDelegate()) d->youTubeLoginError(error);
}
