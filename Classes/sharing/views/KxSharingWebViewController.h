#pragma once

// The base of the login pages that run inside the app: a 44-pt bar with a
// spinner on the left and Cancel on the right over a web view (540 wide with
// a 576-high web view in a tablet's form sheet, else the screen's width and
// its height minus the bar). The device stays awake while a page loads; on
// tablets a finished page gets a viewport as wide as the screen. Subclasses
// call the base first in viewWillAppear, onClosePress and didFailLoad, and
// intercept their redirects in shouldStartLoad. Main thread.

#include <memory>

#include "KxMarketing/UI/KxViewController.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/web/WebView.h"

class KxSharingWebViewController : public KxViewController, public web::WebViewDelegate {
public:
    static constexpr double kBarHeight = 44;
    static constexpr double kTabletWidth = 540;
    static constexpr double kTabletWebHeight = 576;

    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // The Cancel button: stops loading.
    virtual void onClosePress();

    void didStartLoad(web::WebView& webView) override;
    void didFinishLoad(web::WebView& webView) override;
    void didFailLoad(web::WebView& webView, const foundation::Error& error) override;

    web::WebView* webView() const { return webView_.get(); }
    ui::ActivityIndicatorView* spinner() const { return spinner_.get(); }
    ui::NavigationBar* navigationBar() const { return bar_.get(); }
    ui::Button* cancelButton() const { return cancel_.get(); }
    // The bar's item (its title is what subclasses set).
    ui::NavigationItem& navItem() { return navItem_; }

    // The script that gives a page a viewport `width` points wide.
    static std::string viewportScript(int width);

protected:
    // Puts the bar item's changes on show.
    void updateBar();

private:
    bool prevIdleTimerDisabled_ = false;
    std::shared_ptr<ui::ActivityIndicatorView> spinner_;
    ui::NavigationItem navItem_;
    std::shared_ptr<ui::NavigationBar> bar_;
    std::shared_ptr<ui::Button> cancel_;
    std::shared_ptr<web::WebView> webView_;
};
