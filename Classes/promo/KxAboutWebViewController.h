#pragma once

// One page of the info screen over the whole screen: a title header, a web
// view and a close button. Links that ask for the browser ("kxbrowser=true",
// any case), and any clicked link on the how-to-play page, open outside the
// app. Closing runs the page's close block once. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "KxMarketing/UI/KxLabel.h"
#include "KxMarketing/UI/KxViewController.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/web/WebView.h"

class KxAboutWebViewController : public KxViewController, public web::WebViewDelegate {
public:
    // "%@" is the colour's six hex digits.
    static constexpr const char* kLinkColourScript =
        "var divs = document.getElementsByTagName('a');for(var i = 0; i < divs.length; i++){divs[i].setAttribute('style', "
        "'color:#%@');}";
    static constexpr const char* kTabletBodyScript = "document.getElementsByTagName('body')[0].className='ipad'";

    static std::shared_ptr<KxAboutWebViewController> initWithTitle(const std::string& title);

    void viewDidLoad() override;
    void close();
    // The link-colouring script for a colour.
    static std::string linkColourScript(const std::string& hexColour);

    // Loads a URL, or an HTML text with its base (before or after the view loads).
    void loadUrl(const std::string& url);
    void loadHTML(const std::string& html, const std::string& baseUrl);

    bool shouldStartLoad(web::WebView& webView, const net::URLRequest& request, web::NavigationType type) override;
    void didFinishLoad(web::WebView& webView) override;

    // --- fields ---
    web::WebView* webView() const { return webView_.get(); }
    ui::ActivityIndicatorView* loadIndicator() const { return loadIndicator_.get(); }
    ui::Button* closeButton() const { return closeButton_.get(); }
    KxLabel* titleLabel() const { return titleLabel_.get(); }
    const std::optional<std::string>& htmlColor() const { return htmlColor_; }
    void setHtmlColor(std::optional<std::string> c) { htmlColor_ = std::move(c); }
    ui::Color webTitleColor() const { return webTitleColor_; }
    void setWebTitleColor(ui::Color c) { webTitleColor_ = c; }
    void setOnCloseBlock(std::function<void()> fn) { onCloseBlock_ = std::move(fn); }
    bool isShopScreen() const { return isShopScreen_; }
    void setIsShopScreen(bool on) { isShopScreen_ = on; }
    bool isAboutScreen() const { return isAboutScreen_; }
    void setIsAboutScreen(bool on) { isAboutScreen_ = on; }

private:
    KxAboutWebViewController() = default;
    void startPendingLoad();

    std::shared_ptr<web::WebView> webView_;
    std::shared_ptr<ui::ActivityIndicatorView> loadIndicator_;
    std::shared_ptr<ui::Button> closeButton_;
    std::shared_ptr<KxLabel> titleLabel_;
    std::optional<std::string> htmlColor_;
    ui::Color webTitleColor_ = ui::Color::white();
    std::function<void()> onCloseBlock_;
    bool isShopScreen_ = false;
    bool isAboutScreen_ = false;
    // What to load once the view exists.
    std::optional<std::string> pendingUrl_;
    std::optional<std::pair<std::string, std::string>> pendingHtml_;
};
