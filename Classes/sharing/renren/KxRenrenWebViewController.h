#pragma once

// Renren's login page: loads the mobile login page and watches every
// navigation; the success and cancel redirects are never loaded but reported
// to the login delegate, once (the delegate is dropped with the first
// report). A page that cannot be loaded shows a local error page and the
// login stays open until the user closes it. Main thread.

#include <memory>

#include "Classes/sharing/renren/KxRenrenLoginDelegate.h"
#include "Classes/sharing/renren/KxRenrenSessionManager.h"
#include "Classes/sharing/views/KxSharingWebViewController.h"

class KxRenrenWebViewController : public KxSharingWebViewController {
public:
    static constexpr const char* kErrorPageFormat = "<center>\n<h2>%@</h2>\n<p>%@</p>\n</center>";
    static constexpr const char* kErrorPageBase = "http://localhost/";

    explicit KxRenrenWebViewController(std::shared_ptr<KxRenrenSessionManager> sessionManager);

    void startLoginWithDelegate(std::weak_ptr<KxRenrenLoginDelegate> delegate);

    void viewWillAppear(bool animated) override;
    void onClosePress() override;
    bool shouldStartLoad(web::WebView& webView, const net::URLRequest& request, web::NavigationType type) override;
    void didFailLoad(web::WebView& webView, const foundation::Error& error) override;

    const std::shared_ptr<KxRenrenSessionManager>& sessionManager() const { return sessionManager_; }
    // The HTML of the local error page.
    static std::string errorPage();

private:
    std::shared_ptr<KxRenrenLoginDelegate> takeDelegate();

    std::shared_ptr<KxRenrenSessionManager> sessionManager_;
    std::weak_ptr<KxRenrenLoginDelegate> loginDelegate_;
};
