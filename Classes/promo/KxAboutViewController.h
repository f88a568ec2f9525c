#pragma once

// The info screen: the panel behind the character screen's info button with
// the child-mode switch (guarded by the grown-up check), the way into the
// settings, up to three big buttons that open web pages (Toys and My website
// from the grid's addresses, How to play from the app's own page) and a
// small web footer. It may be opened on one item at once (a deep link:
// "shop", "web" or "howtoplay"). Closing goes through its delegate, the
// character screen, after a child-mode reminder when due.
//
// presentOnController() and dismissFromController() show it in a navigation
// controller without bar, as the info utilities and the app links do.
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KxMarketing/UI/KxBigAboutButton.h"
#include "KxMarketing/UI/KxVeilpane.h"
#include "KxMarketing/UI/KxViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Switch.h"
#include "platform/web/WebView.h"

class KxAboutWebViewController;

class KxAboutViewControllerDelegate {
public:
    virtual ~KxAboutViewControllerDelegate() = default;
    virtual void showInfoInstructionAlert() {}
    // Dismiss the panel.
    virtual void closeVandrelAbout() {}
};

class KxAboutViewController : public KxViewController, public web::WebViewDelegate {
public:
    static constexpr const char* kLinkColour = "fff22a";
    static constexpr const char* kAnalyticsEvent = "AboutScreen";
    static constexpr const char* kItemShop = "shop";
    static constexpr const char* kItemWeb = "web";
    static constexpr const char* kItemHowToPlay = "howtoplay";

    static std::shared_ptr<KxAboutViewController> create(std::weak_ptr<KxAboutViewControllerDelegate> delegate,
                                                         ui::ImagePtr mainBackgroundImage,
                                                         std::optional<std::string> itemIdToOpen);
    // The panel as the root of a navigation controller without bar and with
    // the cross-dissolve transition, presented by `controller` (animated
    // unless an item is to open). Answers the panel.
    static std::shared_ptr<KxAboutViewController> presentOnController(
        const std::shared_ptr<ui::ViewController>& controller, ui::ImagePtr background,
        std::optional<std::string> itemId);
    // The same with a delegate other than the controller.
    static std::shared_ptr<KxAboutViewController> presentOnController(
        const std::shared_ptr<ui::ViewController>& controller, std::weak_ptr<KxAboutViewControllerDelegate> delegate,
        ui::ImagePtr background, std::optional<std::string> itemId);
    // Dismisses what `controller` presents, animated (cross-dissolve first on
    // a tablet).
    static void dismissFromController(ui::ViewController& controller, std::function<void()> completion);

    static bool isInternetConnectionAvailable();
    static void showNoInternetDialog();
    // The app's page resource "<name><app id>.html", else "<name>.html";
    // none when neither exists.
    static std::optional<std::string> pageResourcePath(const std::string& name, const std::string& appId);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    void childModeChanged();
    void gateWaySuccess();
    void gateWayFailiure();
    void settingsPressed();
    void toysButtonTouched() { openToys(true); }
    void websiteButtonTouched() { openWebsite(true); }
    void htpButtonTouched() { openHowToPlay(true); }
    void close();
    void logTouchEvent(const std::string& text);

    // --- footer ---
    bool shouldStartLoad(web::WebView& webView, const net::URLRequest& request, web::NavigationType type) override;
    void didFinishLoad(web::WebView& webView) override;

    // --- fields ---
    std::shared_ptr<KxAboutViewControllerDelegate> delegate() const { return delegate_.lock(); }
    const std::optional<std::string>& itemIdToOpen() const { return itemIdToOpen_; }
    const std::optional<std::string>& toysUrl() const { return toysUrl_; }
    const std::optional<std::string>& websiteUrl() const { return websiteUrl_; }
    ui::Switch* childModeSwitch() const { return childModeSwitch_.get(); }
    KxVeilpane* popUp() const { return popUp_.get(); }
    bool doNotShowParental() const { return doNotShowParental_; }
    bool itemIdWasSpecified() const { return itemIdWasSpecified_; }
    ui::ImageView* panel() const { return panel_.get(); }
    web::WebView* footer() const { return footer_.get(); }
    ui::Button* closeButton() const { return closeButton_.get(); }
    ui::Button* settingsButton() const { return settingsButton_.get(); }
    // The big buttons in their order, with their captions.
    const std::vector<std::shared_ptr<KxBigAboutButton>>& bigButtons() const { return bigButtons_; }
    // The page on show over the panel, if any.
    std::shared_ptr<KxAboutWebViewController> openPage() const { return page_.lock(); }

private:
    KxAboutViewController() = default;
    // The parts viewDidLoad lays out: the panel (over the dimmed main screen
    // on a tablet), its close button (answers its height), the child-mode
    // and settings rows and the big buttons of the scrolling content.
    void addPanel(ui::View& root);
    double addCloseButton();
    void addMenuRows(double left);
    void addBigButtons(double left, double top);
    void openToys(bool animated);
    void openWebsite(bool animated);
    void openHowToPlay(bool animated);
    void openPage(const std::shared_ptr<KxAboutWebViewController>& page, bool animated);
    bool gateOnShow() const;
    void removeGate();

    std::weak_ptr<KxAboutViewControllerDelegate> delegate_;
    ui::ImagePtr mainBackgroundImage_;
    std::optional<std::string> itemIdToOpen_;
    std::optional<std::string> toysUrl_;
    std::optional<std::string> websiteUrl_;
    std::shared_ptr<ui::Switch> childModeSwitch_;
    std::shared_ptr<KxVeilpane> popUp_;
    std::string htmlColor_;
    ui::Color webTitleColor_ = ui::Color::white();
    bool doNotShowParental_ = false;
    bool itemIdWasSpecified_ = false;

    std::shared_ptr<ui::ImageView> panel_;
    std::shared_ptr<ui::Button> closeButton_;
    std::shared_ptr<ui::Button> settingsButton_;
    std::shared_ptr<ui::ScrollView> scrollView_;
    std::shared_ptr<web::WebView> footer_;
    std::vector<std::shared_ptr<KxBigAboutButton>> bigButtons_;
    std::weak_ptr<KxAboutWebViewController> page_;
};
