#pragma once

// An earlier info screen: the app's about page shipped with it in a web view,
// with a row of Facebook, Twitter and newsletter buttons, each shown only
// when the grid gives its target, and a close button. Clicked links open
// outside the app. Nothing in the app opens it; the info screen of today is
// KxAboutViewController. Main thread only.
//
// The Facebook address is the grid's "aboutFBUrl" with "%@" replaced by the
// maker's page id (the deployment value "/about/facebookPageId"); the text is
// never used as a format.

#include <memory>
#include <string>
#include <vector>

#include "Classes/promo/KxAboutViewController.h"
#include "KxMarketing/UI/KxViewController.h"
#include "platform/ui/Button.h"
#include "platform/web/WebView.h"

class VandrelAboutViewController : public KxViewController, public web::WebViewDelegate {
public:
    static constexpr const char* kFacebookPageIdConfig = "/about/facebookPageId";

    static std::shared_ptr<VandrelAboutViewController> create(std::weak_ptr<KxAboutViewControllerDelegate> delegate);

    static bool isInternetConnectionAvailable() { return KxAboutViewController::isInternetConnectionAvailable(); }
    static void showNoInternetDialog() { KxAboutViewController::showNoInternetDialog(); }
    // `link` with every "%@" replaced by `pageId`, character for character.
    static std::string facebookUrl(const std::string& link, const std::string& pageId);

    void viewDidLoad() override;
    void setHTML(const std::string& html, const std::string& baseUrl);
    void logTouchEvent(const std::string& name);
    virtual void closeView();
    void touchFacebook();
    void touchTwitter();
    void touchNewsletter();
    void touchMovie();
    void didCloseNewsletterSubscription() {}
    void viewCleanUp();

    bool shouldStartLoad(web::WebView& webView, const net::URLRequest& request, web::NavigationType type) override;

    web::WebView* webView() const { return webView_.get(); }
    // The buttons of the row that are shown ("facebookIcon", "twitterIcon",
    // "subscribeToNewsletterIcon"), in order.
    const std::vector<std::string>& rowButtons() const { return rowNames_; }
    std::shared_ptr<KxAboutViewControllerDelegate> delegate() const { return delegate_.lock(); }

protected:
    VandrelAboutViewController() = default;
    virtual void buildExtras(ui::View& root) {}

    std::weak_ptr<KxAboutViewControllerDelegate> delegate_;
    std::shared_ptr<web::WebView> webView_;
    std::vector<std::shared_ptr<ui::Button>> rowButtons_;
    std::vector<std::string> rowNames_;
};
